#pragma once

#include "platform/ui/TableViewController.h"

namespace plat {
class ActivityIndicatorView;
class ImageView;
class Label;
class View;
} // namespace plat

// A table screen with its own pull-down header (texts, an arrow and a
// spinner above the first row) and a load-more trigger when a drag ends
// past the end of the list. Subclasses override refresh() (start the
// request, call stopLoading() when its reply is handled) and
// triggerLoadMore(); a subclass that overrides a scroll callback calls this
// class's one too.
class PullRefreshTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    static constexpr int RefreshHeaderHeight = 60;
    // How long the header takes to slide into view or away.
    static constexpr int kHeaderSlideMs = 300;

    explicit PullRefreshTableViewController(plat::TableViewStyle style = plat::TableViewStyle::Plain);

    void scrollViewWillBeginDragging(plat::ScrollView* scrollView) override;
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewDidEndDragging(plat::ScrollView* scrollView, bool willDecelerate) override;

    // Enters the loading state (also without a pull) and calls refresh().
    void startLoading();
    // Enters the loading state only: for a screen that is already loading
    // by itself.
    void showLoading();
    void stopLoading();
    // Runs when loading starts; by default it stops loading 2 seconds later.
    virtual void refresh();
    // Runs when a drag ends past the end of the list.
    virtual void triggerLoadMore() {}

    bool isLoading() const { return isLoading_; }
    bool isDragging() const { return isDragging_; }
    // Whether the arrow is turned upside down ("release to load").
    bool isArrowTurned() const { return arrowTurned_; }

    plat::View* refreshHeaderView = nullptr;
    plat::Label* refreshLabel = nullptr;
    plat::ImageView* refreshArrow = nullptr;
    plat::ActivityIndicatorView* refreshSpinner = nullptr;

    QString textPull;
    QString textRelease;
    QString textLoading;

protected:
    void viewDidLoad() override;
    void setupStrings();
    void addPullToRefreshHeader();

private:
    void turnArrow(bool turned);

    bool isDragging_ = false;
    bool isLoading_ = false;
    bool arrowTurned_ = false;
};
