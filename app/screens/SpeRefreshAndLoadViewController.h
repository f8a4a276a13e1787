#pragma once

#include "app/screens/BaseViewController.h"

#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"

#include <QPointer>

#include <utility>

class SpeCommonTableView;

// A page of the base screen kind with one table below its bar that
// refreshes when pulled down and loads more when pulled up. Every refresh
// goes to one hook, requestData(); a pull-down refresh that the subclass
// does not end is ended after 30 seconds. A screen with pull-down refreshes
// once by itself right after it is made.
//
// Creation has two phases, because the second one loads the view and so
// reaches the subclass's viewDidLoad: make screens with create<Screen>(...),
// which constructs and then runs initWithStyle().
class SpeRefreshAndLoadViewController : public BaseViewController, public plat::RefreshComponentDelegate {
    Q_OBJECT
public:
    template <typename Screen, typename... Args>
    static Screen* create(plat::TableViewStyle style, bool isNeedPullDown, bool isNeedPullUpLoadMore,
                          bool isNeedBottobBar, Args&&... args)
    {
        auto* screen = new Screen(std::forward<Args>(args)...);
        screen->initWithStyle(style, isNeedPullDown, isNeedPullUpLoadMore, isNeedBottobBar);
        return screen;
    }

    SpeRefreshAndLoadViewController();
    ~SpeRefreshAndLoadViewController() override;

    // The second creation phase: builds the table (its data source and
    // delegate are the subclass's to set), loads the view and schedules the
    // first refresh. Runs once.
    void initWithStyle(plat::TableViewStyle style, bool isNeedPullDown, bool isNeedPullUpLoadMore,
                       bool isNeedBottobBar);

    // The hook every subclass overrides: true fetches the first page (a
    // pull-down), false the next one (a pull-up). When the reply is handled
    // the subclass reloads the table and ends the header's or footer's
    // refreshing itself.
    virtual void requestData(bool isRefresh) {}

    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;

    // Lies in this screen's view, which goes with whatever holds it (a
    // stack, a window) and may so go before this screen does.
    QPointer<SpeCommonTableView> tableView;

protected:
    void viewDidLoad() override;
    // How long a pull-down refresh may run before it is ended.
    virtual int refreshTimeLimitMs() const { return 30000; }

private:
    // Counts the header's refreshes, so a limit ends only the refresh it
    // was set for.
    quint64 headerRefreshNumber_ = 0;
};
