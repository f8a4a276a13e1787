/*
 * Builds two input bars that pass their send key on to a delegate. In the first, an insertion must
 * pass the length limit before faces_ handles it, and text() uses faces_ again to turn the
 * pictures back into their texts, so the limit and the send key work on the same expanded text.
 * inputType_ records which keyboard is chosen and decides the picture on the face key. The second
 * bar has just a panel and a send key.
 */
#include "chat/MessageInputView.h"

#include "emoji/FaceButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

MessageInputView::MessageInputView(const QRect& frame, QWidget* parent) : plat::ImageView(frame, parent)
{
    setUserInteractionEnabled(true);
    setBackgroundColor(QColor(200, 200, 200));
    setImage(plat::Image::named(QStringLiteral("input-bar-flat")));
    setStretchCaps(0, 2);

    faceButton = new FaceButton(this);
    faceButton->setFrame(QRect(5, 5, 35, 35));
    // A bar made taller for more lines keeps its keys at the bottom and
    // gives the height to the text.
    faceButton->setAutoresizingMask(plat::View::FlexibleTopMargin);
    faceButton->addTarget([this] { changeKeyboard(); });
    showFaceKeyPictures();

    textView = new plat::TextView(QRect(45, 5, 190, 30), this);
    textView->setFont(plat::Font::fontWithName(QStringLiteral("HelveticaNeue"), 14));
    textView->setBackgroundColor(Qt::white);
    textView->setBorder(1, Qt::gray);
    textView->setCornerRadius(3);
    textView->setDelegate(this);
    textView->setAutoresizingMask(plat::View::FlexibleHeight);

    sendButton = new plat::Button(QRect(250, 5, 60, 30), this);
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("send")));
    sendButton->addTarget([this] { onSend(); });
    sendButton->setAutoresizingMask(plat::View::FlexibleTopMargin);
}

MessageInputView::~MessageInputView()
{
    // The editor outlives this part of the object as a child widget, so its link back is cut
    // before the base class destroys it.
    textView->setDelegate(nullptr);
}

void MessageInputView::showFaceKeyPictures()
{
    // The key shows what a press will bring: the keyboard picture while the emoji input is on, the
    // face while it is off.
    const bool emoji = inputType_ == 1;
    faceButton->setImage(plat::Image::named(emoji ? QStringLiteral("keyborad") : QStringLiteral("face")));
    faceButton->setImage(plat::Image::named(emoji ? QStringLiteral("keyborad_HL") : QStringLiteral("face_HL")),
                         plat::ControlStateHighlighted);
}

QString MessageInputView::text() const
{
    return faces_.text(textView);
}

void MessageInputView::changeKeyboard()
{
    // Flips between 0 and 1. The key's picture is changed before the delegate hears of it, so both
    // agree when it reacts.
    inputType_ = inputType_ == 0 ? 1 : 0;
    showFaceKeyPictures();
    if (MessageInputViewDelegate* listener = delegate_.get())
        listener->messageInputViewChangeType(this, inputType_);
}

void MessageInputView::onSend()
{
    if (MessageInputViewDelegate* listener = delegate_.get())
        listener->messageInputViewSend(this, text());
}

bool MessageInputView::shouldChangeTextInRange(plat::TextView* view, const plat::Range& range,
                                               const QString& replacement)
{
    // A deletion has an empty replacement and skips the limit, so a full editor can still be
    // shortened.
    if (!replacement.isEmpty()) {
        // The length before the edit is tested, without deducting a selection about to be
        // replaced. With a limit of 140, a text of 139 takes a paste of 10 and reaches 149; the
        // next insertion is refused. A negative limit becomes a huge unsigned number and in effect
        // refuses nothing.
        const QString current = text();
        // Compared as unsigned: a limit never set (0) takes nothing.
        if (quint64(current.size()) >= quint64(maxTextCount_)) {
            if (MessageInputViewDelegate* listener = delegate_.get())
                listener->messageInputViewMaxText(this, current);
            return false;
        }
    }
    // Deletions come here too, so faces_ has the final say on those as well as on insertions
    // within the limit.
    return faces_.shouldChangeTextInRange(view, range, replacement);
}

EmojiMessageInputView::EmojiMessageInputView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(QColor(200, 200, 200));
    textPanel = new plat::ImageView(QRect(0, 0, frame.width(), 40), this);
    textPanel->setImage(plat::Image::named(QStringLiteral("input-bar-background")));
    textPanel->setStretchCaps(3, 19);
    // A sibling of the panel, not its child; being created later, it is stacked above it.
    sendButton = new plat::Button(QRect(250, 2, 60, 30), this);
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("send")));
    sendButton->addTarget([this] { onSend(); });
}

void EmojiMessageInputView::onSend()
{
    // textView starts as null and the constructor leaves it so; the test lets the key still
    // report, with an empty text.
    if (EmojiMessageInputViewDelegate* listener = delegate_.get())
        listener->emojiMessageInputViewSend(this, textView ? textView->text() : QString());
}
