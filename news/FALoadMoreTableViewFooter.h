#pragma once

#include "platform/ui/View.h"

#include <QPointer>

namespace plat {
class ActivityIndicatorView;
class Label;
class TableView;
} // namespace plat

// The footer under a paged list: it decides, from how far the list is
// scrolled, whether the next page is wanted, and shows "正在加载" with a
// spinner while it is.
class FALoadMoreTableViewFooter : public plat::View {
    Q_OBJECT
public:
    // Within this distance of the bottom of the content the next page is wanted.
    static constexpr int PhoneLoadMorePoint = 200;

    // A footer for the table, installed as its footer view.
    static FALoadMoreTableViewFooter* setupTableView(plat::TableView* tableView);
    explicit FALoadMoreTableViewFooter(plat::TableView* tableView);

    bool enable() const { return enable_; }
    // Off stops the spinner and hides the text.
    void setEnable(bool enable);
    // Whether the next page is wanted now; shows or hides the loading state
    // to match.
    bool needLoadMore();

    bool isAnimating() const { return animating_; }
    plat::Label* messageLabel() const { return messageLabel_; }
    plat::ActivityIndicatorView* indicator() const { return indicator_; }
    int loadMorePoint() const { return loadMorePoint_; }

private:
    void showLoading(bool show);

    plat::ActivityIndicatorView* indicator_ = nullptr;
    plat::Label* messageLabel_ = nullptr;
    QPointer<plat::TableView> tableView_;
    int loadMorePoint_ = PhoneLoadMorePoint;
    bool enable_ = false;
    bool animating_ = false;
};
