/*
 * Lays out the share menu as a grid of icon buttons with titles and reports taps to the delegate.
 * Setting the items changes nothing on screen until reloadData() rebuilds the cells.
 */
#include "chat/socketchat/TavoShareMenuView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"

namespace {
constexpr int kColumns = 4;
constexpr int kIcon = 60;
constexpr int kRowHeight = 95;
} // namespace

TavoShareMenuView::TavoShareMenuView(const QRect& frame, QWidget* parent) : View(frame, parent) {}

void TavoShareMenuView::reloadData()
{
    qDeleteAll(buttons_);
    buttons_.clear();
    // The space left by four icons is split into five equal gaps: at width 320, (320 - 240) / 5 =
    // 16, so the columns start at 16, 92, 168 and 244.
    const int gap = (width() - kColumns * kIcon) / (kColumns + 1);
    for (int i = 0; i < items_.size(); ++i) {
        const int x = gap + (i % kColumns) * (kIcon + gap);
        const int y = 15 + (i / kColumns) * kRowHeight;
        auto* cell = new plat::View(QRect(x, y, kIcon, kIcon + 22), this);
        auto* button = new plat::Button(QRect(0, 0, kIcon, kIcon), cell);
        button->setImage(plat::Image::named(items_[i].normalIconImage));
        // The item is looked up at tap time; value() gives an empty item if the list has since
        // become shorter.
        button->addTarget([this, i] {
            if (auto* d = delegate_.get())
                d->didSelecteShareMenuItem(items_.value(i), i);
        });
        auto* title = new plat::Label(QRect(-10, kIcon + 4, kIcon + 20, 18), cell);
        title->setText(items_[i].title);
        title->setFont(plat::Font::systemFont(12));
        title->setTextColor(QColor(0x55, 0x55, 0x55));
        title->setTextAlignment(Qt::AlignHCenter);
        // Qt keeps a child added to an already visible parent hidden until it is shown.
        cell->show();
        buttons_ << cell;
    }
}

QWidget* TavoShareMenuView::itemButtonAtIndex(int index) const
{
    QWidget* cell = buttons_.value(index);
    return cell ? cell->findChild<plat::Button*>() : nullptr;
}
