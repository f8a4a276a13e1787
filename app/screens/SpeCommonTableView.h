#pragma once

#include "platform/ui/TableView.h"

namespace plat {
class RefreshComponentDelegate;
class RefreshFooter;
class RefreshHeader;
} // namespace plat

// A table that carries a pull-down header and a pull-up footer (each
// optional), owned by the table.
class SpeCommonTableView : public plat::TableView {
    Q_OBJECT
public:
    // With pull-down a header, with pull-up a footer, each attached to this
    // table with `controller` as its delegate. The bottom-bar flag changes
    // nothing here (the screen leaves room for the bar).
    SpeCommonTableView(const QRect& frame, plat::TableViewStyle style, bool isNeedPullDown, bool isNeedPullUpLoadMore,
                       bool isNeedBottobBar, plat::RefreshComponentDelegate* controller);
    // A plain table with the chat's pull-down header and no delegate (the
    // chat screen sets it); no footer.
    explicit SpeCommonTableView(const QRect& frame);
    // A table without header or footer.
    SpeCommonTableView(const QRect& frame, plat::TableViewStyle style);
    ~SpeCommonTableView() override;

    plat::RefreshHeader* _header = nullptr;
    plat::RefreshFooter* _footer = nullptr;

    // Clears the components' delegates and takes them off the table.
    void detachRefreshViews();
};
