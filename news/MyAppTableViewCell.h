#pragma once

#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

#include <QVariantMap>

namespace plat {
class Button;
class RemoteImageView;
} // namespace plat

class MyAppTableViewCellTopViewTouchDelegate {
public:
    virtual ~MyAppTableViewCellTopViewTouchDelegate() = default;
    // A tap on the banner, with the cell's dictionary.
    virtual void topViewTouched(const QVariantMap& dict) = 0;
};

// The app centre's banner row: one picture across the row, 100 high, with a
// button over it that hands the cell's dictionary to the delegate.
class MyAppTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    MyAppTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::RemoteImageView* topView = nullptr;
    plat::Button* topViewBtn = nullptr;
    QVariantMap topViewDataDict;

    void setDelegate(MyAppTableViewCellTopViewTouchDelegate* delegate) { delegate_ = delegate; }
    MyAppTableViewCellTopViewTouchDelegate* delegate() const { return delegate_.get(); }

    // Keeps the dictionary and builds the banner anew.
    void createTopView(const QVariantMap& dict);
    void topBtnClick();

private:
    plat::WeakDelegate<MyAppTableViewCellTopViewTouchDelegate> delegate_;
};
