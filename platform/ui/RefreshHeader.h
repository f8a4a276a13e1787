#pragma once

#include "platform/ui/RefreshComponent.h"

namespace plat {

// The pull-down strip above a list's first row: pulling the list down past
// the threshold and letting go refreshes it.
class RefreshHeader : public RefreshComponent {
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 60;
    RefreshHeader();

protected:
    // A strip of its own height (kept open by that much while refreshing).
    explicit RefreshHeader(int height);

    int pulledDistance() const override;
    QRect placement() const override;
    void holdInView(bool hold) override;

private:
    int heldInset_ = 0;
};

} // namespace plat
