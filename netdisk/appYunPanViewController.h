#pragma once

#include "netdisk/MyNetDiskViewController.h"

// "云盘": the files that teachers ("老师", user type "1") or parents ("家长",
// "3") share, one type at a time, chosen with two buttons at the bottom. The
// twin of the own net disk: rows show the uploader's school, class and name
// and "已下载" at the right edge; the list is asked for again every time the
// screen has appeared, and the table is made when the first list arrives.
// The answer to a type the user has left is dropped, whenever it comes.
class appYunPanViewController : public MyNetDiskViewController {
    Q_OBJECT
public:
    appYunPanViewController();

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillAppear(bool animated) override;

    QString screenTitle() const override { return QStringLiteral("云盘"); }
    void requestList(const QString& userType, CommunityClient::NetDiskCompletion completion) override;
    void makeTable() override;
    QRect listArea() override;
    int rowHeight() const override { return 80; }
    qreal footerHeight() const override { return 2; }
    void fillRow(AppYunTableViewCell* cell, const appYunItem& item, bool downloaded) const override;

private:
    bool loaded_ = false;
};
