#pragma once

#include "news/TNewsViewCell.h"
#include "news/nswItem.h"

#include "app/base/NewestReply.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"

#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QList>
#include <QPointer>

// "新闻资讯": the history of pushed news, one card per record. A pull-down
// asks for the newest 10 records; each pull-up asks again from the newest
// with room for one page of 10 more, and every reply replaces the list.
// Tapping a card opens its article or its picture.
// Make it with SpeRefreshAndLoadViewController::create<TNewsViewController>.
class TNewsViewController : public SpeRefreshAndLoadViewController,
                            public plat::TableViewDataSource,
                            public plat::TableViewDelegate,
                            public TNewsViewCellDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    TNewsViewController();
    ~TNewsViewController() override;

    int refreshCount = 1;
    QList<nswItem> dataArray;

    // The empty-history text, once it was made.
    plat::Label* remindLabel() const { return remindLabel_; }
    // The prebuilt cell of a record (built when missing).
    TNewsViewCell* cellAt(int index);

    void requestData(bool isRefresh) override;
    void headerRereshing();
    void footerRereshing();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void onTap(int index, const nswItem& newsItem) override;

    // While a launch-from-push flag is set it takes its own stack away and
    // clears the flags; otherwise it goes back to the root of its stack.
    void onBack();
    void backBtnClicked() override { onBack(); }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    enum class Request { PullDown, PullUp };
    void sendHistoryRequest(Request kind);
    void showReply(Request kind, const QVariant& reply);
    void openPage(const MessageItem& entry);
    void openPicture(const MessageItem& entry);
    void dropCells();

    // One cell per record, index for index; a cell the table let go is
    // built again when asked for.
    QList<QPointer<TNewsViewCell>> cellArray_;
    QPointer<plat::Label> remindLabel_;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
