/*
 * Shows one NavigationItem as a bar: a title or title view in the middle, left items or a back
 * button, and right items. A change of item, tint, title colour or title font goes through
 * rebuild(), which drops the old views, makes new ones and lays them out; background changes just
 * repaint. The item's changed signal leads to rebuild() too. Colours and the background image come
 * from the bar's own setting, else the shared appearance, else a built-in default.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

namespace plat {

namespace {

constexpr int kSideMargin = 8;
constexpr int kItemSpacing = 6;

// The arrow is drawn in 13 x 21 units on a 26 x 42 pixel image. The ratio of 2 is set after
// painting, because a painter opened on an image that already has it would scale by itself, and
// scale(2, 2) would then double that.
QPixmap backChevron(const QColor& color)
{
    QImage image(QSize(13, 21) * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    QPen pen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath path;
    path.moveTo(10.5, 2);
    path.lineTo(2.5, 10.5);
    path.lineTo(10.5, 19);
    painter.drawPath(path);
    painter.end();
    image.setDevicePixelRatio(2);
    return QPixmap::fromImage(image);
}

} // namespace

// Made on first use and shared by the bars. Writing to it notifies no bar: a new background shows
// at a bar's next paint, new title and tint colours at its next rebuild().
NavigationBar::Appearance& NavigationBar::appearance()
{
    static Appearance shared;
    return shared;
}

NavigationBar::NavigationBar(QWidget* parent) : View(parent)
{
    titleFont_ = Font::boldSystemFont(17);
    titleLabel_ = new Label(this);
    titleLabel_->setFont(titleFont_);
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    resize(kScreenWidth, kTopBarHeight);
    rebuild();
}

QColor NavigationBar::barTintColor() const
{
    return barTintColor_.value_or(appearance().barTintColor.value_or(QColor(247, 247, 247)));
}

void NavigationBar::setBarTintColor(const QColor& color)
{
    barTintColor_ = color;
    update();
}

QPixmap NavigationBar::backgroundImage() const
{
    // A null pixmap set on this bar still counts as set, so it wins over an image in the
    // appearance, and paintEvent() then fills with the bar colour.
    return backgroundImage_.value_or(appearance().backgroundImage.value_or(QPixmap()));
}

void NavigationBar::setBackgroundImage(const QPixmap& image)
{
    backgroundImage_ = image;
    update();
}

QColor NavigationBar::titleColor() const
{
    return titleColor_.value_or(appearance().titleColor.value_or(QColor(0, 0, 0)));
}

void NavigationBar::setTitleColor(const QColor& color)
{
    titleColor_ = color;
    rebuild();
}

void NavigationBar::setTitleFont(const QFont& font)
{
    titleFont_ = font;
    rebuild();
}

QColor NavigationBar::tintColor() const
{
    return tintColor_.value_or(appearance().tintColor.value_or(Color::systemBlue()));
}

void NavigationBar::setTintColor(const QColor& color)
{
    tintColor_ = color;
    rebuild();
}

void NavigationBar::setItems(NavigationItem* item, const std::optional<QString>& backTitle)
{
    // A repeated call with the same item keeps its connection, so one change does not rebuild
    // twice. The old item is disconnected, or its changes would go on rebuilding a bar that no
    // longer shows it.
    if (item_ != item) {
        disconnect(itemConnection_);
        item_ = item;
        if (item)
            itemConnection_ = connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    }
    backTitle_ = backTitle;
    rebuild();
}

NavigationItem* NavigationBar::topItem() const
{
    return item_.data();
}

Button* NavigationBar::backButton() const
{
    return backButton_.data();
}

QWidget* NavigationBar::viewForItem(BarButtonItem* item) const
{
    return itemViews_.value(item).data();
}

void NavigationBar::clearItemViews()
{
    for (auto it = itemViews_.cbegin(); it != itemViews_.cend(); ++it) {
        QWidget* view = it.value();
        if (!view)
            continue;
        if (view == it.key()->customView()) {
            // A custom view belongs to its item: take it off the bar only.
            view->hide();
            view->setParent(nullptr);
        } else {
            // A button may be running its own action (the back button pops
            // the screen that rebuilds the bar): delete it later.
            view->hide();
            view->deleteLater();
        }
    }
    itemViews_.clear();
    leftViews_.clear();
    rightViews_.clear();
    if (backButton_) {
        backButton_->hide();
        backButton_->deleteLater();
        backButton_ = nullptr;
    }
    // item_ is already the new item here, as setItems() stores it before the rebuild. A title view
    // it still uses stays on the bar; another one is taken off without being deleted.
    if (titleView_ && (!item_ || item_->titleView() != titleView_)) {
        titleView_->hide();
        titleView_->setParent(nullptr);
    }
    titleView_ = nullptr;
}

QWidget* NavigationBar::makeItemView(BarButtonItem* item)
{
    if (QWidget* custom = item->customView()) {
        addSubview(custom);
        // A rebuild took it off the bar hidden; it shows again with its item.
        custom->show();
        custom->setEnabled(item->isEnabled());
        return custom;
    }
    auto* button = new Button(this);
    button->setTitle(item->title());
    button->setTitleColor(tintColor());
    button->setTitleColor(Color::withAlpha(tintColor(), 0.3), ControlStateHighlighted);
    button->setTitleColor(Color::lightGray(), ControlStateDisabled);
    button->titleLabel()->setFont(item->style() == BarButtonItem::Style::Done ? Font::boldSystemFont(16)
                                                                              : Font::systemFont(16));
    if (!item->image().isNull())
        button->setImage(item->image());
    button->setEnabled(item->isEnabled());
    button->sizeToFit();
    button->resize(std::max(button->width() + 4, 30), kNavigationBarHeight);
    // The button lives on until its deferred deletion and the item may go first; the guarded
    // pointer turns a late tap into nothing.
    QPointer<BarButtonItem> guarded(item);
    button->addTarget([guarded] {
        if (guarded)
            guarded->trigger();
    });
    return button;
}

void NavigationBar::rebuild()
{
    clearItemViews();
    titleLabel_->setFont(titleFont_);
    titleLabel_->setTextColor(titleColor());
    titleLabel_->setText(item_ ? item_->title() : QString());
    if (!item_) {
        layoutSubviews();
        update();
        return;
    }
    const QList<BarButtonItem*> lefts = item_->leftBarButtonItems();
    // Left items take the back button's place. A back title that is set but empty still gives a
    // button, with the arrow alone; an unset one gives none.
    if (lefts.isEmpty() && backTitle_ && !item_->hidesBackButton()) {
        auto* back = new Button(this);
        back->setImage(backChevron(tintColor()));
        back->setImage(backChevron(Color::withAlpha(tintColor(), 0.3)), ControlStateHighlighted);
        back->setTitle(*backTitle_);
        back->setTitleColor(tintColor());
        back->setTitleColor(Color::withAlpha(tintColor(), 0.3), ControlStateHighlighted);
        back->titleLabel()->setFont(Font::systemFont(16));
        back->setTitleEdgeInsets(EdgeInsets{0, 6, 0, -6});
        back->sizeToFit();
        back->resize(back->width() + 12, kNavigationBarHeight);
        // The action is read at the tap, so one set after the button was made still runs.
        back->addTarget([this] {
            if (backAction_)
                backAction_();
        });
        backButton_ = back;
    }
    for (BarButtonItem* item : lefts) {
        QWidget* view = makeItemView(item);
        itemViews_[item] = view;
        leftViews_ << view;
    }
    for (BarButtonItem* item : item_->rightBarButtonItems()) {
        QWidget* view = makeItemView(item);
        itemViews_[item] = view;
        rightViews_ << view;
    }
    if (QWidget* custom = item_->titleView()) {
        addSubview(custom);
        // A rebuild took it off the bar hidden; it shows again with its item.
        custom->show();
        titleView_ = custom;
    }
    titleLabel_->setVisible(!titleView_);
    layoutSubviews();
    update();
}

// Items are placed inwards from both sides and the title gets the room around the middle. With a
// bar 320 wide, a back button of 80 and a right item of 40, left is 80 and right is 320 - 8 - 40 -
// 6 = 266; room is min(160 - 80, 266 - 160) * 2 = 160, so the title label spans 80 to 240.
void NavigationBar::layoutSubviews()
{
    const int top = height() - kNavigationBarHeight;
    auto centreY = [&](QWidget* w) { return top + (kNavigationBarHeight - w->height()) / 2; };
    int left = kSideMargin;
    if (backButton_) {
        backButton_->move(0, top);
        left = backButton_->width();
    }
    for (const auto& view : leftViews_) {
        if (!view)
            continue;
        view->move(left, centreY(view));
        left += view->width() + kItemSpacing;
    }
    int right = width() - kSideMargin;
    for (const auto& view : rightViews_) {
        if (!view)
            continue;
        right -= view->width();
        view->move(right, centreY(view));
        right -= kItemSpacing;
    }
    // The title stays centred on the bar while the items leave it room.
    const int room = std::max(0, std::min(width() / 2 - left, right - width() / 2) * 2);
    // A title view wider than the room is narrowed to it; with no room at all it keeps its own
    // width, while the label gets a width of 0.
    if (titleView_) {
        const int w = std::min(titleView_->width(), room > 0 ? room : titleView_->width());
        titleView_->setGeometry((width() - w) / 2, centreY(titleView_), w, titleView_->height());
    }
    titleLabel_->setGeometry((width() - room) / 2, top, room, kNavigationBarHeight);
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap image = backgroundImage();
    if (!image.isNull())
        painter.drawPixmap(QRectF(rect()), image, QRectF(image.rect()));
    else
        painter.fillRect(rect(), barTintColor());
    // Drawn last, so the line shows over a background image as well.
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 40));
}

} // namespace plat
