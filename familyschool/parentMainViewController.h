#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

class LoveViewController;

namespace plat {
class Button;
class ImageView;
class View;
} // namespace plat

// The older three-tab family-school screen ("家校互动"): parent messages,
// office messages and family numbers under a tab strip. The message tabs
// list three boxes each (write, inbox, favourites), which open the box
// screen; the numbers tab is the family-number list with an add row. A
// user who is not a teacher gets the parent tab alone.
class parentMainViewController : public plat::ViewController,
                                 public plat::TableViewDataSource,
                                 public plat::TableViewDelegate {
    Q_OBJECT
public:
    enum class Tab { Parent, Office, Numbers };
    struct BoxRow {
        const char* title;
        const char* icon;
        const char* command; // the box it opens
    };

    parentMainViewController();

    QString sendType; // "2" on the parent tab, "1" on the office tab
    Tab chosen = Tab::Parent;

    plat::View* selectView = nullptr; // the tab strip
    QList<plat::Button*> tabButtons;
    QList<plat::ImageView*> tabIcons;
    QList<plat::View*> tabLines;
    QPointer<plat::TableView> parentTableView;
    QPointer<plat::TableView> officeTableView;
    QPointer<LoveViewController> numbers; // the numbers tab

    void parentClick();
    void officeClick();
    void numClick();
    bool offersAllTabs() const;

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 60; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void CreatMainSelectView();
    void choose(Tab tab);
    void makeBoxTable(QPointer<plat::TableView>& slot);
    void removeTabContent();
    const BoxRow* rowsOf(const plat::TableView* table) const;
};
