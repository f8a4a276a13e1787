/*
 * Builds a table with an optional refresh header and footer and takes them down again. The
 * constructors decide which of the two exist; a missing one stays null, and users of the fields
 * must expect that.
 */
#include "app/screens/SpeCommonTableView.h"

#include "app/screens/ChatRefreshHeaderView.h"

#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"

SpeCommonTableView::SpeCommonTableView(const QRect& frame, plat::TableViewStyle style, bool isNeedPullDown,
                                       bool isNeedPullUpLoadMore, bool, plat::RefreshComponentDelegate* controller)
    : plat::TableView(frame, style)
{
    if (isNeedPullDown) {
        _header = new plat::RefreshHeader();
        _header->attachTo(this);
        _header->setDelegate(controller);
    }
    if (isNeedPullUpLoadMore) {
        _footer = new plat::RefreshFooter();
        _footer->attachTo(this);
        _footer->setDelegate(controller);
    }
}

SpeCommonTableView::SpeCommonTableView(const QRect& frame) : plat::TableView(frame, plat::TableViewStyle::Plain)
{
    _header = new ChatRefreshHeaderView();
    _header->attachTo(this);
}

SpeCommonTableView::SpeCommonTableView(const QRect& frame, plat::TableViewStyle style) : plat::TableView(frame, style)
{
}

SpeCommonTableView::~SpeCommonTableView()
{
    // After an earlier detachRefreshViews() both pointers are null and this second call does
    // nothing.
    detachRefreshViews();
}

void SpeCommonTableView::detachRefreshViews()
{
    // The casts give both pointers their common base type, which the braced list needs.
    for (plat::RefreshComponent* component :
         {static_cast<plat::RefreshComponent*>(_header), static_cast<plat::RefreshComponent*>(_footer)}) {
        if (!component)
            continue;
        // The delegate goes first, so nothing that detaching sets off can reach a controller that
        // is being destroyed.
        component->setDelegate(nullptr);
        component->detach();
        delete component;
    }
    // The components were deleted above; null keeps a later call from deleting them twice.
    _header = nullptr;
    _footer = nullptr;
}
