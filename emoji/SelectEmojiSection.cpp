/*
 * Shows one of two emoji pages above a bar with two tabs, and passes picks from either page to one
 * delegate. Both pages exist from the start and share one rectangle; showTab() hides one and shows
 * the other. The buttons' selected state is the record of which page is up, so changes of page go
 * through showTab().
 */
#include "emoji/SelectEmojiSection.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace {

constexpr int kTabHeight = 30;
// Less the insets given to the buttons, a tab of 60 x 30 leaves its picture a square of 26 x 26.
constexpr int kTabWidth = 60;

} // namespace

SelectEmojiSection::SelectEmojiSection(const QRect& frame, QWidget* parent) : View(frame, parent)
{
    setBackgroundColor(plat::Color::rgb(235, 236, 238));
    const QRect pages(0, 0, frame.width(), frame.height() - kTabHeight);
    faceView_ = new SelectEmojiScrollerView(pages, this);
    faceView_->setDelegate(this);
    // Replaces the colour the grid set in its own constructor, so this view's background shows
    // through.
    faceView_->setBackgroundColor(plat::Color::clear());
    jsFaceView_ = new SelectJSEmojiView(pages, this);
    jsFaceView_->setDelegate(this);
    jsFaceView_->setHidden(true);

    // The tab pictures fit into the tab less 2 above and below and 17 at the sides.
    const plat::EdgeInsets insets{2, 17, 2, 17};
    btnFace_ = new plat::Button(this);
    btnFace_->setImage(plat::Image::named(QStringLiteral("[42]@2x")));
    btnFace_->setContentEdgeInsets(insets);
    btnFace_->addTarget([this] { FaceClicked(); });
    btnEmoji_ = new plat::Button(this);
    btnEmoji_->setImage(plat::Image::named(QStringLiteral("js_jrh@2x")));
    btnEmoji_->setContentEdgeInsets(insets);
    btnEmoji_->addTarget([this] { EmojiClicked(); });
    // Needs both pages and both buttons, so it comes after they are made.
    showTab(false);
    layoutSubviews();
}

void SelectEmojiSection::layoutSubviews()
{
    // There is nothing to place before the pages exist.
    if (!faceView_)
        return;
    // At a height of 216 the pages take the upper 186, and the tabs start at 186, side by side at
    // 0 and 60.
    const QRect pages(0, 0, width(), height() - kTabHeight);
    faceView_->setFrame(pages);
    jsFaceView_->setFrame(pages);
    btnFace_->setFrame(QRect(0, height() - kTabHeight, kTabWidth, kTabHeight));
    btnEmoji_->setFrame(QRect(kTabWidth, height() - kTabHeight, kTabWidth, kTabHeight));
}

// True shows jsFaceView_, false faceView_; each call sets both sides, so exactly one page and one
// tab are active after it.
void SelectEmojiSection::showTab(bool festival)
{
    btnFace_->setSelected(!festival);
    btnEmoji_->setSelected(festival);
    // The shown tab joins its page's colour; the other stays in the bar's.
    btnFace_->setBackgroundColor(festival ? plat::Color::clear() : plat::Color::rgb(248, 248, 250));
    btnEmoji_->setBackgroundColor(festival ? plat::Color::rgb(248, 248, 250) : plat::Color::clear());
    faceView_->setHidden(festival);
    jsFaceView_->setHidden(!festival);
}

void SelectEmojiSection::FaceClicked()
{
    // A click on the tab already shown changes nothing.
    if (!btnFace_->isSelected())
        showTab(false);
}

void SelectEmojiSection::EmojiClicked()
{
    if (!btnEmoji_->isSelected())
        showTab(true);
}

void SelectEmojiSection::selectedOriEmoji(const QString& imageCode, const QString& textCode, int index)
{
    // Each page counts its own entries, so an index alone is ambiguous; the last argument, false
    // here and true for the other page, tells the delegate which page it belongs to.
    if (m_delegate)
        m_delegate->selectedOriEmoji(imageCode, textCode, index, false);
}

void SelectEmojiSection::selectedJSEmoji(const QString& imageCode, const QString& textCode, int index)
{
    if (m_delegate)
        m_delegate->selectedOriEmoji(imageCode, textCode, index, true);
}
