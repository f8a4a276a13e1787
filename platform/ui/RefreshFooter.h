#pragma once

#include "platform/ui/RefreshComponent.h"

namespace plat {

// The pull-up strip below a list's last row: pulling past the end of the
// list and letting go loads more.
class RefreshFooter : public RefreshComponent {
    Q_OBJECT
public:
    static constexpr int DefaultHeight = 44;
    RefreshFooter();

protected:
    int pulledDistance() const override;
    QRect placement() const override;
    void holdInView(bool hold) override;

private:
    int heldInset_ = 0;
};

} // namespace plat
