#pragma once

#include "platform/ui/View.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QString>

class TavoShareMenuView;

// One choice of the share menu: a picture and a title under it.
struct TavoShareMenuItem {
    QString normalIconImage;
    QString title;
};

class TavoShareMenuViewDelegate {
public:
    virtual ~TavoShareMenuViewDelegate() = default;
    virtual void didSelecteShareMenuItem(const TavoShareMenuItem& item, int index) {}
};

// The share menu under the chat's input bar: its items in rows of four.
class TavoShareMenuView : public plat::View {
    Q_OBJECT
public:
    explicit TavoShareMenuView(const QRect& frame, QWidget* parent = nullptr);

    void setShareMenuItems(const QList<TavoShareMenuItem>& items) { items_ = items; }
    QList<TavoShareMenuItem> shareMenuItems() const { return items_; }
    void setDelegate(TavoShareMenuViewDelegate* delegate) { delegate_ = delegate; }
    // Makes the item buttons anew from the items.
    void reloadData();
    // The button of an item (for the screen's tests).
    QWidget* itemButtonAtIndex(int index) const;

private:
    QList<TavoShareMenuItem> items_;
    QList<QWidget*> buttons_;
    plat::WeakDelegate<TavoShareMenuViewDelegate> delegate_;
};
