#pragma once

#include "services/sendItem.h"

#include "app/screens/BaseViewController.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

#include <QVariantMap>

namespace plat {
class ImageView;
class Label;
class View;
} // namespace plat

// One family-school message. A received message ("receive_box") shows its
// kind with an icon, the sender, the time and the text; a sent one shows
// the time and the text over its delivery list, one recipient a row with
// "发送成功". A closing "点击查看" with an address is a link that opens the
// page titled by the message's kind.
class DetailParentViewController : public BaseViewController,
                                   public plat::TableViewDataSource,
                                   public plat::TableViewDelegate,
                                   public plat::TextViewDelegate {
    Q_OBJECT
public:
    DetailParentViewController();
    // A chat message whose body is an object: its "msg_type" (2 notice, 3
    // comment, 4 grade, 10 homework), "sendtime", "content" and
    // "senderName"; it shows in the received layout.
    static DetailParentViewController* initWithInfo(const QVariantMap& info);

    QString msgid;
    QString timestamp;
    QString content;
    QString sendName;
    QString receiveId;
    QString cnt;
    QString url;
    // "7" notice, "5" comment, "6" grade, "14" homework; anything else has
    // no kind.
    QString msgType;
    // "receive_box" picks the received layout; anything else the sent one.
    QString commandType;

    plat::View* showBgView = nullptr;
    plat::TextView* bigContentLabel = nullptr;
    plat::TableView* nameTableView = nullptr;
    plat::ImageView* kindIcon = nullptr;
    plat::Label* kindLabel = nullptr;
    plat::Label* senderLabel = nullptr;
    plat::Label* timeLabel = nullptr;
    QList<sendItem> nameDateArray;

    // The kind's title ("通知", "评语", "成绩", "作业"), or none.
    static QString kindTitle(const QString& msgType);

    void HttpRequest();
    void receiveButtonClick();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 50; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 1; }
    bool shouldInteractWithURL(plat::TextView* textView, const QUrl& url, const plat::Range& range) override;

protected:
    void viewDidLoad() override;

private:
    void CreatShowView();
    void createReceivedLayout();
    void createSentLayout();
    void showContent();
    void CreatShowNameTableView();
    // The delivery list could not be loaded: said where it would be; rows it
    // showed stay.
    void recipientsFailed();
};
