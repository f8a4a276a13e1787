#pragma once

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>

namespace plat {
class Label;
class RemoteImageView;
class TextView;
} // namespace plat

// The page of one school news item: title and date from the user defaults
// `news_name` and `Insert_time`, then author, picture and text as the
// detail command gives them for the user default `news_id`.
class ReporterStationDetailViewController : public plat::ViewController {
    Q_OBJECT
public:
    ReporterStationDetailViewController();
    ~ReporterStationDetailViewController() override;

    QPointer<plat::Label> news_title;
    QPointer<plat::Label> news_date;
    QPointer<plat::Label> news_user;
    QPointer<plat::RemoteImageView> news_pic;
    QPointer<plat::TextView> news_content;

    void getListData(const QString& newsId);
    void backPage();
    // A short text over the page for a second.
    void showMsg(const QString& text);
    void ShowNotifitionPage();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
