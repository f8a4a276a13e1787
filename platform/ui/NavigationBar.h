#pragma once

#include "platform/ui/View.h"

#include <QFont>
#include <QMap>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

namespace plat {

class BarButtonItem;
class Button;
class Label;
class NavigationItem;

// The bar at the top of a navigation stack: 64 points high (the status bar
// strip and the 44-point bar below it), with a centred title, the items of
// the top controller and a back button.
class NavigationBar : public View {
    Q_OBJECT
public:
    // Defaults for every bar of the app (the platform's appearance proxy);
    // a bar's own settings win over them.
    struct Appearance {
        std::optional<QColor> barTintColor;
        std::optional<QColor> titleColor;
        std::optional<QColor> tintColor;
        std::optional<QPixmap> backgroundImage;
    };
    static Appearance& appearance();

    explicit NavigationBar(QWidget* parent = nullptr);

    QColor barTintColor() const;
    void setBarTintColor(const QColor& color);
    QPixmap backgroundImage() const;
    void setBackgroundImage(const QPixmap& image);
    QColor titleColor() const;
    void setTitleColor(const QColor& color);
    QFont titleFont() const { return titleFont_; }
    void setTitleFont(const QFont& font);
    // Colour of the back button and of text items.
    QColor tintColor() const;
    void setTintColor(const QColor& color);

    // Shows `item`; `backTitle` is the back button's text (none: no button).
    void setItems(NavigationItem* item, const std::optional<QString>& backTitle);
    NavigationItem* topItem() const;
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // What is shown, for tests and screens.
    Label* titleLabel() const { return titleLabel_; }
    Button* backButton() const;
    // The view standing for an item (its custom view or the made button).
    QWidget* viewForItem(BarButtonItem* item) const;

protected:
    void layoutSubviews() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void clearItemViews();
    QWidget* makeItemView(BarButtonItem* item);

    std::optional<QColor> barTintColor_;
    std::optional<QColor> titleColor_;
    std::optional<QColor> tintColor_;
    std::optional<QPixmap> backgroundImage_;
    QFont titleFont_;
    QPointer<NavigationItem> item_;
    QMetaObject::Connection itemConnection_;
    std::optional<QString> backTitle_;
    std::function<void()> backAction_;
    Label* titleLabel_ = nullptr;
    QPointer<Button> backButton_;
    QList<QPointer<QWidget>> leftViews_;
    QList<QPointer<QWidget>> rightViews_;
    QMap<BarButtonItem*, QPointer<QWidget>> itemViews_;
    QPointer<QWidget> titleView_;
};

} // namespace plat
