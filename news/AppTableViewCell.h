#pragma once

#include "services/appItem.h"

#include "platform/ui/TableViewCell.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class Button;
class ImageView;
class Label;
class RemoteImageView;
} // namespace plat

class AppTableViewCellDelegate {
public:
    virtual ~AppTableViewCellDelegate() = default;
    // A tap on the row's button, with the title it showed and the row's app.
    virtual void downloadBtnTitle(const QString& title, const appItem& item) = 0;
};

// A row of the app centre: the app's icon and name, stars for how often it
// was launched, and a button: "打开" for a web app or an installed native
// app, "下载" for one that is not installed. Whether the app is installed
// is asked when the row is filled.
class AppTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    AppTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;
    plat::RemoteImageView* titleImage = nullptr;
    plat::ImageView* starView = nullptr;
    plat::Button* downloadBtn = nullptr;

    void setDelegate(AppTableViewCellDelegate* delegate) { delegate_ = delegate; }
    AppTableViewCellDelegate* delegate() const { return delegate_.get(); }
    const appItem& dataItem() const { return dataItem_; }
    void setDataItem(const appItem& item) { dataItem_ = item; }

    // Fills the row from an app.
    void setData(const appItem& item);
    void downloadBtnClick();

    // The star picture for a launch count: "star1" up to 1000 launches,
    // "star2" to 5000, "star3" to 20000, "star4" to 50000, else "star5".
    static QString starImageName(qint64 hit);

private:
    void CreatCell();

    plat::WeakDelegate<AppTableViewCellDelegate> delegate_;
    appItem dataItem_;
};
