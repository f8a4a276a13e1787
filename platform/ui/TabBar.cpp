/*
 * Paints a row of equally wide tabs, each with a picture, a title and an optional badge, and
 * reports taps by index. The items hold the contents, and their changed signal repaints the bar.
 * rectForTab() serves both painting and touches. A tap only calls the handler and leaves selected_
 * alone; the highlight moves through setSelectedIndex().
 */
#include "platform/ui/TabBar.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TabBarItem.h"

#include <QMouseEvent>
#include <QPainter>

namespace plat {

TabBar::TabBar(QWidget* parent) : View(parent), selectedColor_(Color::systemBlue())
{
    resize(kScreenWidth, kTabBarHeight);
}

void TabBar::setItems(const QList<TabBarItem*>& items)
{
    for (const auto& item : items_)
        if (item)
            disconnect(item, nullptr, this, nullptr);
    items_.clear();
    for (TabBarItem* item : items) {
        // A null item keeps its place: it takes up a tab's width, but nothing is drawn there.
        items_ << item;
        if (item)
            connect(item, &TabBarItem::changed, this, qOverload<>(&QWidget::update));
    }
    update();
}

QList<TabBarItem*> TabBar::items() const
{
    QList<TabBarItem*> list;
    for (const auto& item : items_)
        list << item.data();
    return list;
}

void TabBar::setSelectedIndex(int index)
{
    // Stored unchecked: an index that matches no tab highlights none.
    selected_ = index;
    update();
}

void TabBar::setBarTintColor(const QColor& color)
{
    barTint_ = color;
    update();
}

void TabBar::setBackgroundImage(const QPixmap& image)
{
    background_ = image;
    update();
}

void TabBar::setTitleColors(const QColor& normal, const QColor& selected)
{
    normalColor_ = normal;
    selectedColor_ = selected;
    update();
}

QRect TabBar::rectForTab(int index) const
{
    const int count = int(items_.size());
    if (index < 0 || index >= count)
        return {};
    // Neighbours share an edge, so rounding leaves no gap: 320 over 3 tabs gives edges 0, 106,
    // 213, 320.
    const int left = width() * index / count;
    const int right = width() * (index + 1) / count;
    return QRect(left, 0, right - left, height());
}

void TabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!background_.isNull())
        painter.drawPixmap(QRectF(rect()), background_, QRectF(background_.rect()));
    else
        painter.fillRect(rect(), barTint_);
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 50));

    const QFont titleFont = Font::systemFont(10);
    const QFont badgeFont = Font::systemFont(12);
    for (int i = 0; i < items_.size(); ++i) {
        TabBarItem* item = items_[i];
        if (!item)
            continue;
        const QRect tab = rectForTab(i);
        const bool selected = i == selected_;
        QPixmap picture = selected && !item->selectedImage().isNull() ? item->selectedImage() : item->image();
        QRect pictureRect(0, 0, 30, 30);
        if (!picture.isNull()) {
            // Shrinks to fit 30 x 30 but never enlarges: 60 x 40 becomes 30 x 20, and 20 x 20
            // stays as it is.
            const QSize size = Image::pointSize(picture).scaled(QSize(30, 30).boundedTo(Image::pointSize(picture)),
                                                                Qt::KeepAspectRatio);
            pictureRect = QRect(0, 0, size.width(), size.height());
        }
        // Pictures of different heights share one centre line, above the title row that starts at
        // 34.
        pictureRect.moveCenter(QPoint(tab.center().x(), 4 + 15));
        if (!picture.isNull())
            painter.drawPixmap(QRectF(pictureRect), picture, QRectF(picture.rect()));

        QColor color = selected ? item->selectedTitleColor() : item->titleColor();
        // The item's own colour wins; an invalid one falls back to the bar's.
        if (!color.isValid())
            color = selected ? selectedColor_ : normalColor_;
        painter.setPen(color);
        painter.setFont(titleFont);
        painter.drawText(QRect(tab.left(), 34, tab.width(), 13), Qt::AlignHCenter | Qt::AlignVCenter, item->title());

        const QString badge = item->badgeValue();
        if (!badge.isEmpty()) {
            const QFontMetrics metrics(badgeFont);
            // A text 7 wide gets the minimum of 18, which with the height of 18 and radius 9 makes
            // a circle; one 20 wide gets a pill of 30. The left edge is fixed, so longer badges
            // grow to the right.
            const int w = std::max(18, metrics.horizontalAdvance(badge) + 10);
            const QRect badgeRect(tab.center().x() + 6, 2, w, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 59, 48));
            painter.drawRoundedRect(badgeRect, 9, 9);
            painter.setPen(Qt::white);
            painter.setFont(badgeFont);
            painter.drawText(badgeRect, Qt::AlignCenter, badge);
        }
    }
}

void TabBar::mousePressEvent(QMouseEvent* event)
{
    pressed_ = -1;
    for (int i = 0; i < items_.size(); ++i)
        if (rectForTab(i).contains(event->position().toPoint()))
            pressed_ = i;
}

void TabBar::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = pressed_;
    // Cleared before the handler runs, so each press yields at most one tap. The finger must lift
    // on the tab it went down on; if that tab has gone meanwhile, its rectangle is empty and
    // nothing is reported.
    pressed_ = -1;
    if (pressed >= 0 && rectForTab(pressed).contains(event->position().toPoint()) && tapHandler_)
        tapHandler_(pressed);
}

} // namespace plat
