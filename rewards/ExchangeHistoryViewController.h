#pragma once

#include "rewards/RewardRecords.h"

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class ImageView;
class Label;
class View;
} // namespace plat

// One exchange on the timeline: its date and time on a card, and the amount
// ("30M") on a red badge beside the word "兑换".
class enchangeTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit enchangeTableViewCell(const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;
    plat::Label* finishLable = nullptr;
    plat::Label* awardLable = nullptr;
    plat::ImageView* awardImage = nullptr;
    plat::Label* textxLabel = nullptr;
    plat::ImageView* BgImage = nullptr;
    plat::ImageView* tagView = nullptr;

private:
    void CreatCell();
};

// "兑换记录": the user's newest 20 data-traffic exchanges along a timeline.
class ExchangeHistoryViewController : public plat::ViewController,
                                      public plat::TableViewDataSource,
                                      public plat::TableViewDelegate {
    Q_OBJECT
public:
    ExchangeHistoryViewController();

    QList<ExchangeItem> exchangeArray() const { return exchangeArray_; }
    plat::TableView* exchangeTableView() const { return exchangeTableView_; }

    // The amount of an exchange as its badge shows it ("30M"; "0M" for none).
    static QString amountText(const ExchangeItem& item);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    void CreatLineView();
    void CreatExchangeView();
    void HttpRequest();

    QList<ExchangeItem> exchangeArray_;
    QPointer<plat::TableView> exchangeTableView_;
    QPointer<plat::View> lineView_;
};
