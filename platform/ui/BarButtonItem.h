#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace plat {

// A button of a navigation bar: a title or a picture with an action, or a
// custom view. The item owns its custom view.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { Plain, Done };

    BarButtonItem(const QString& title, std::function<void()> action, QObject* parent = nullptr);
    BarButtonItem(const QPixmap& image, std::function<void()> action, QObject* parent = nullptr);
    explicit BarButtonItem(QWidget* customView, QObject* parent = nullptr);
    ~BarButtonItem() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QPixmap image() const { return image_; }
    void setImage(const QPixmap& image);
    QWidget* customView() const { return customView_; }
    Style style() const { return style_; }
    void setStyle(Style style);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // What a tap on the item runs (items with a custom view get their taps
    // through that view).
    void trigger();
    // A user's tap: on the button of its custom view when it has one, else
    // on the item. False when nothing could take the tap (disabled, or a
    // custom view without a button).
    bool tap();

signals:
    void changed();

private:
    QString title_;
    QPixmap image_;
    QPointer<QWidget> customView_;
    std::function<void()> action_;
    Style style_ = Style::Plain;
    bool enabled_ = true;
    int tag_ = 0;
};

// The bar contents a controller shows while it is the top of a navigation
// stack: the title (or a title view), the left and right items and the back
// button. The item owns the bar button items given to it.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject* parent = nullptr);
    ~NavigationItem() override;

    QString title() const { return title_; }
    void setTitle(const QString& title);
    QWidget* titleView() const { return titleView_; }
    void setTitleView(QWidget* view);

    BarButtonItem* leftBarButtonItem() const { return left_.isEmpty() ? nullptr : left_.first().data(); }
    BarButtonItem* rightBarButtonItem() const { return right_.isEmpty() ? nullptr : right_.first().data(); }
    void setLeftBarButtonItem(BarButtonItem* item);
    void setRightBarButtonItem(BarButtonItem* item);
    // The first item is the outermost one.
    QList<BarButtonItem*> leftBarButtonItems() const;
    QList<BarButtonItem*> rightBarButtonItems() const;
    void setLeftBarButtonItems(const QList<BarButtonItem*>& items);
    void setRightBarButtonItems(const QList<BarButtonItem*>& items);

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);
    // The item the next screen's back button shows (its title), if set.
    BarButtonItem* backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItem* item);

signals:
    void changed();

private:
    void adopt(BarButtonItem* item);
    void discard(const QList<QPointer<BarButtonItem>>& items, const QList<BarButtonItem*>& keep);

    QString title_;
    QPointer<QWidget> titleView_;
    QList<QPointer<BarButtonItem>> left_;
    QList<QPointer<BarButtonItem>> right_;
    QPointer<BarButtonItem> back_;
    bool hidesBackButton_ = false;
};

} // namespace plat
