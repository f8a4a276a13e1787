#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariant>

class ZXMainViewController;

namespace plat {
class Button;
}

// "栏目选择": every topic with its picture; a topic not yet on the home has
// a "订阅" button that adds it there, one already there shows a check mark.
class ZXTileAddViewController : public plat::ViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate {
    Q_OBJECT
public:
    ZXTileAddViewController();
    ~ZXTileAddViewController() override;

    QPointer<ZXMainViewController> zxMainViewController;
    QVariantList arrayList;

    // The "订阅" button of a row.
    void add(plat::Button* sender);
    void onBack();
    void tapBackButton() { onBack(); }
    // Adds the default tile whose index is the sender's tag.
    void tapAddButton(plat::Button* sender);
    void tapReloadButton() {}

    plat::TableView* tableView() const { return tableView_; }
    // The "订阅" button of the row in view (none when the row is not).
    plat::Button* subscribeButton(int row) const;

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    QPointer<plat::TableView> tableView_;
};
