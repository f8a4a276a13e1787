#include "chat/MessageInputView.h"

#include "emoji/EmojiManager.h"
#include "emoji/FaceButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextAttachment.h"

#include <memory>

namespace {

constexpr QChar kPicture = QChar::ObjectReplacementCharacter;

int picturesBefore(const QString& text, int position)
{
    return int(text.left(position).count(kPicture));
}

} // namespace

MessageInputView::MessageInputView(const QRect& frame, QWidget* parent) : plat::ImageView(frame, parent)
{
    setUserInteractionEnabled(true);
    setBackgroundColor(QColor(200, 200, 200));
    setImage(plat::Image::named(QStringLiteral("input-bar-flat")));
    setStretchCaps(0, 2);

    faceButton = new FaceButton(this);
    faceButton->setFrame(QRect(5, 5, 35, 35));
    faceButton->addTarget([this] { changeKeyboard(); });
    showFaceKeyPictures();

    textView = new plat::TextView(QRect(45, 5, 190, 30), this);
    textView->setFont(plat::Font::fontWithName(QStringLiteral("HelveticaNeue"), 14));
    textView->setBackgroundColor(Qt::white);
    textView->setBorder(1, Qt::gray);
    textView->setCornerRadius(3);
    textView->setDelegate(this);

    sendButton = new plat::Button(QRect(250, 5, 60, 30), this);
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("send")));
    sendButton->addTarget([this] { onSend(); });
}

MessageInputView::~MessageInputView()
{
    textView->setDelegate(nullptr);
}

void MessageInputView::showFaceKeyPictures()
{
    const bool emoji = inputType_ == 1;
    faceButton->setImage(plat::Image::named(emoji ? QStringLiteral("keyborad") : QStringLiteral("face")));
    faceButton->setImage(plat::Image::named(emoji ? QStringLiteral("keyborad_HL") : QStringLiteral("face_HL")),
                         plat::ControlStateHighlighted);
}

QString MessageInputView::text() const
{
    const QString shown = textView->text();
    QString result;
    result.reserve(shown.size());
    int picture = 0;
    for (const QChar character : shown) {
        if (character == kPicture && picture < pictureTexts_.size())
            result += pictureTexts_[picture++];
        else
            result += character;
    }
    return result;
}

void MessageInputView::changeKeyboard()
{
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
    const QString shown = view->text();
    if (!replacement.isEmpty()) {
        const QString current = text();
        // Compared as unsigned: a limit never set (0) takes nothing.
        if (quint64(current.size()) >= quint64(maxTextCount_)) {
            if (MessageInputViewDelegate* listener = delegate_.get())
                listener->messageInputViewMaxText(this, current);
            return false;
        }
        const bool ourPicture = replacement == QString(kPicture) && !insertingText_.isEmpty();
        if (!ourPicture && EmojiManager::sharedInstance().emojiTable().keys().size() > 0) {
            const EmojiTable& faces = EmojiManager::sharedInstance().emojiTable();
            const QStringList texts = faces.values();
            const qsizetype face = texts.indexOf(replacement);
            if (face >= 0) {
                // An emoji text goes in as its picture, keeping the text behind it.
                auto picture =
                    std::make_shared<plat::TextAttachment>(plat::Image::named(faces.keys()[face]), QSizeF(15, 15));
                insertingText_ = replacement;
                view->setSelectedRange(range);
                view->insertAttachment(picture);
                insertingText_.clear();
                return false;
            }
        }
    }
    // Keep the picture texts in step with the pictures the change removes or adds.
    const int first = picturesBefore(shown, range.location);
    const int removed = int(shown.mid(range.location, range.length).count(kPicture));
    for (int i = 0; i < removed && first < pictureTexts_.size(); ++i)
        pictureTexts_.removeAt(first);
    if (replacement == QString(kPicture))
        pictureTexts_.insert(std::min<qsizetype>(first, pictureTexts_.size()), insertingText_);
    return true;
}

EmojiMessageInputView::EmojiMessageInputView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(QColor(200, 200, 200));
    textPanel = new plat::ImageView(QRect(0, 0, frame.width(), 40), this);
    textPanel->setImage(plat::Image::named(QStringLiteral("input-bar-background")));
    textPanel->setStretchCaps(3, 19);
    sendButton = new plat::Button(QRect(250, 2, 60, 30), this);
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("send")));
    sendButton->addTarget([this] { onSend(); });
}

void EmojiMessageInputView::onSend()
{
    if (EmojiMessageInputViewDelegate* listener = delegate_.get())
        listener->emojiMessageInputViewSend(this, textView ? textView->text() : QString());
}
