/*
 * Adds a check mark and a tinted background to a list row while it is being edited. setEditing
 * creates or removes these parts, setChecked colours whichever of them exist, and layoutSubviews
 * moves the text aside to make room. The checked state lasts for one editing session, as leaving
 * the mode clears it.
 */
#include "FileItemTableCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {
constexpr int kCheckSize = 22;
// A mark 22 wide centred here spans 9 to 31, which leaves 11 before the text at kTextLeft.
constexpr int kCheckCentreX = 20; // 20.5 on the phone; whole points here
constexpr int kTextLeft = 42;
} // namespace

FileItemTableCell::FileItemTableCell(plat::TableViewCellStyle style, const QString& reuseIdentifier)
    : plat::TableViewCell(style, reuseIdentifier)
{
    setFrame(QRect(0, 0, 320, 50));
}

// Can be called before editing starts: with neither view made yet only the flag is kept, and
// setEditing applies it later.
void FileItemTableCell::setChecked(bool checked)
{
    m_checked = checked;
    if (m_checkImageView)
        m_checkImageView->setImage(
            plat::Image::named(checked ? QStringLiteral("Selected.png") : QStringLiteral("Unselected.png")));
    if (background_)
        background_->setBackgroundColor(checked ? plat::Color::rgb(223, 230, 250) : plat::Color::white());
}

void FileItemTableCell::setEditing(bool editing, bool animated)
{
    // A repeated call must stop here, since going through the editing branch again would build
    // another background.
    if (editing == editing_)
        return;
    editing_ = editing;
    if (editing) {
        setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        background_ = new plat::View();
        background_->setBackgroundColor(plat::Color::white());
        setBackgroundView(background_);
        textLabel()->setBackgroundColor(plat::Color::clear());
        if (detailTextLabel())
            detailTextLabel()->setBackgroundColor(plat::Color::clear());
        if (!m_checkImageView) {
            m_checkImageView = new plat::ImageView(QRect(0, 0, kCheckSize, kCheckSize), this);
            m_checkImageView->setImage(plat::Image::named(QStringLiteral("Unselected.png")));
        }
        // Runs after both views exist, so a check set earlier shows up on them.
        setChecked(m_checked);
        // Starts hidden just past the left edge, centred at -11, before moving to its place at 20.
        setCheckImageViewCenter(QPoint(-kCheckSize / 2, height() / 2), 0, false);
        setCheckImageViewCenter(QPoint(kCheckCentreX, height() / 2), 1, animated);
    } else {
        m_checked = false;
        setSelectionStyle(plat::TableViewCellSelectionStyle::Blue);
        setBackgroundView(nullptr);
        // setChecked tests this pointer, so it is cleared together with the background; the check
        // image is kept and reused next time.
        background_ = nullptr;
        if (m_checkImageView)
            setCheckImageViewCenter(QPoint(-kCheckSize / 2, height() / 2), 0, animated);
    }
    setNeedsLayout();
}

// Needs the check image to exist; setEditing makes or tests it before calling.
void FileItemTableCell::setCheckImageViewCenter(const QPoint& center, qreal alpha, bool)
{
    // Animations are instantaneous on this platform.
    m_checkImageView->setCenter(center);
    m_checkImageView->setAlpha(alpha);
    m_checkImageView->raise();
}

void FileItemTableCell::layoutSubviews()
{
    // The base layout comes first, so the shift below starts from the text frame it leaves.
    plat::TableViewCell::layoutSubviews();
    if (editing_) {
        QRect text = textLabel()->frame();
        // Moves the left edge and keeps the right one: text at 15 and 290 wide shifts by 27 to 42
        // and becomes 263 wide. Text already at 42 or beyond stays.
        const int shift = kTextLeft - text.left();
        if (shift > 0)
            textLabel()->setFrame(QRect(kTextLeft, text.top(), text.width() - shift, text.height()));
        if (m_checkImageView)
            m_checkImageView->setCenter(QPoint(kCheckCentreX, height() / 2));
    }
}
