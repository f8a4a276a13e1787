#pragma once

#include "platform/ui/RefreshHeader.h"

#include <QDateTime>

// The chat's pull-down header: pulling loads older messages; while they
// load, a band of kBandHeight stays open above the first message.
class ChatRefreshHeaderView : public plat::RefreshHeader {
    Q_OBJECT
public:
    static constexpr int kBandHeight = 64;
    ChatRefreshHeaderView();

    // When it last left refreshing (invalid before that).
    QDateTime lastUpdatedTime() const { return lastUpdated_; }

protected:
    void stateDidChange(State old) override;

private:
    QDateTime lastUpdated_;
};
