/*
 * Builds the paged face keyboard and carries out its keys. A face tap looks up the emoji text by
 * the key's number and passes it to each attached input; the delete key shortens the attached text
 * from its end. The delegate is called in the middle of both actions and may destroy the board, so
 * a guarded pointer is checked before members are used again. The page dots and the scroll view
 * keep each other in step through pageChange() and scrollViewDidEndDecelerating().
 */
#include "emoji/FaceBoard.h"

#include "emoji/ChatLog.h"
#include "emoji/EmojiManager.h"
#include "emoji/EmotionAttachmentCell.h"
#include "emoji/FaceButton.h"
#include "emoji/GrayPageControl.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextEditing.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <QDir>
#include <QRegularExpression>

namespace {

constexpr int kPageWidth = 320;
constexpr int kKeySize = 44;

} // namespace

FaceBoard::FaceBoard(QWidget* parent) : View(QRect(0, 0, 320, 216), parent)
{
    setBackgroundColor(plat::Color::rgb(236, 236, 236));

    const EmojiTable& faces = EmojiManager::sharedInstance().emojiTable();
    QVariantMap faceMap;
    for (const auto& [code, text] : faces.entries())
        faceMap.insert(code, text);
    // Each new board writes the whole code-to-text map to the user defaults again, replacing what
    // was stored under this key.
    plat::UserDefaults::standard().setObject(faceMap, QStringLiteral("FaceMap"));

    faceView_ = new plat::ScrollView(QRect(0, 0, kPageWidth, 190), nullptr);
    faceView_->setPagingEnabled(true);
    faceView_->setContentSize(QSize(kPageWidth * kPages, 190));
    faceView_->setShowsHorizontalScrollIndicator(false);
    faceView_->setShowsVerticalScrollIndicator(false);
    faceView_->setDelegate(this);
    for (int n = 1; n <= EmojiManager::kFaceCount; ++n) {
        auto* key = new FaceButton(faceView_);
        key->buttonIndex = n;
        key->setImage(plat::Image::named(EmojiManager::faceCode(n)));
        // k is the place within a page. Face 30 gives k = 1 and page = 1, so its key is at x = 44
        // + 320 + 6 = 370, y = 8. Face 85 is alone on the fourth page: k = 0, page = 3.
        const int k = (n - 1) % kFacesPerPage;
        const int page = (n - 1) / kFacesPerPage;
        key->setFrame(QRect((k % 7) * kKeySize + page * kPageWidth + 6, (k / 7) * kKeySize + 8, kKeySize, kKeySize));
        key->addTarget([this, key] { faceButton(key); });
        keys_.append(key);
    }

    pageControl_ = new GrayPageControl(QRect(110, 190, 100, 20), this);
    pageControl_->setNumberOfPages(kPages);
    // The control's constructor selects page 1, while the scroll view starts at the first page,
    // which is 0.
    pageControl_->setCurrentPage(0);
    pageControl_->addTarget([this] { pageChange(); }, plat::ControlEvent::ValueChanged);
    addSubview(faceView_);

    // Made after the face view is added, so that it lies above it where the two overlap, from y =
    // 182 to 190.
    deleteButton_ = new plat::Button(QRect(272, 182, 38, 28), this);
    deleteButton_->setTitle(QStringLiteral("删除"));
    deleteButton_->setTitleColor(plat::Color::rgb(80, 84, 90));
    deleteButton_->titleLabel()->setFont(plat::Font::systemFont(13));
    deleteButton_->setBackgroundImage(plat::Image::named(QStringLiteral("del_emoji_normal")));
    deleteButton_->setBackgroundImage(plat::Image::named(QStringLiteral("del_emoji_select")),
                                      plat::ControlStateHighlighted);
    deleteButton_->addTarget([this] { backFace(); });
}

// Sends the face to the inputs in a fixed order: the delegate for an inline view, then the text
// field, the text view and the attachment view. These are separate checks, so several attached
// inputs all receive the face.
void FaceBoard::faceButton(FaceButton* key)
{
    if (!key)
        return;
    const QString code = EmojiManager::faceCode(key->buttonIndex);
    const QString text = EmojiManager::sharedInstance().queryEmotionText(code);
    if (text.isEmpty()) {
        // A face the table does not know types nothing anywhere.
        qCInfo(lcChat, "face %s has no text", qPrintable(code));
        return;
    }
    // Turns null if the delegate deletes the board during a call; going on would then touch freed
    // members.
    const QPointer<FaceBoard> self(this);
    if (inlineTextView_ && delegate_)
        delegate_->didSelectedEmonji(this, text);
    if (!self)
        return;
    // Appended at the end, wherever the cursor is.
    if (inputTextField_)
        inputTextField_->setText(inputTextField_->text() + text);
    if (inputTextView_) {
        // The text is set before the delegate is told, so the listener already finds the new face
        // in the view.
        inputTextView_->setText(inputTextView_->text() + text);
        if (delegate_)
            delegate_->textViewDidChange(inputTextView_);
        if (!self)
            return;
    }
    if (attachmentTextView_) {
        // Read before the insertion, which can move the cursor; the picture takes up one
        // placeholder character from this position.
        const int start = attachmentTextView_->selectedRange().location;
        auto cell = std::make_shared<EmotionAttachmentCell>(
            FileWrapperObject{code, QDir(QStringLiteral(":/bundle/images")).filePath(code)});
        // The range is recorded only when the view accepted the attachment; otherwise the cell
        // keeps its default range.
        if (attachmentTextView_->insertAttachment(cell))
            cell->setRange(plat::Range{start, 1});
    }
}

// Computes the shortened text once and writes it to both plain inputs. If both are attached, the
// text view is the source and the field receives the same result. The delegate is told even when
// there was nothing to delete.
void FaceBoard::backFace()
{
    const QString current = inputTextView_    ? inputTextView_->text()
                            : inputTextField_ ? inputTextField_->text()
                                              : QString();
    // Read at each tap, so a change of the flag takes effect on the next deletion.
    const bool imForm =
        plat::UserDefaults::standard().stringForKey(QStringLiteral("emotion_flag")) == QLatin1String("IM");
    // A whole code at the very end: "[001]", "[57]", "[#谢谢]" (or "(#name)").
    static const QRegularExpression bracketCode(QStringLiteral("\\[#?\\w*\\]$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression parenthesisCode(QStringLiteral("\\(#?\\w*\\)$"),
                                                    QRegularExpression::UseUnicodePropertiesOption);
    QString shortened;
    if (!current.isEmpty()) {
        // The pattern admits no bracket inside a code, so only the last one goes: "hi[001][002]"
        // matches at 7 and leaves "hi[001]". Without a match the cut falls before the last whole
        // character, so an emoji of two units is not split.
        const QRegularExpressionMatch code = (imForm ? parenthesisCode : bracketCode).match(current);
        const qsizetype cut = code.hasMatch()
                                  ? code.capturedStart()
                                  : plat::textediting::characterBefore(current, int(current.size())).location;
        shortened = current.left(cut);
    }
    if (inputTextField_)
        inputTextField_->setText(shortened);
    if (inputTextView_)
        inputTextView_->setText(shortened);
    const QPointer<FaceBoard> self(this);
    if (delegate_)
        delegate_->faceBoardDidTapBackSpace(this);
    // self is tested first because delegate_ belongs to the board, which the previous call may
    // have deleted. The text view passed on is null when none is attached.
    if (self && delegate_)
        delegate_->didChangeTextViewText(this, inputTextView_);
}

void FaceBoard::pageChange()
{
    // Answers a tap on the dots: page 2 scrolls to x = 640.
    faceView_->setContentOffset(QPoint(pageControl_->currentPage() * kPageWidth, 0), true);
    pageControl_->setCurrentPage(pageControl_->currentPage());
}

void FaceBoard::scrollViewDidEndDecelerating(plat::ScrollView* scrollView)
{
    // The reverse of pageChange(), run once the scrolling has come to rest: an offset of 640 gives
    // 640 / 320 = 2.
    pageControl_->setCurrentPage(scrollView->contentOffset().x() / kPageWidth);
}
