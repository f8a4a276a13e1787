#pragma once

#include "platform/ui/Label.h"

#include <QMarginsF>

// A label that draws its text inside margins.
class InsetsLabel : public plat::Label {
    Q_OBJECT
public:
    // `insets`: left, top, right, bottom.
    InsetsLabel(const QRect& frame, const QMarginsF& insets, QWidget* parent = nullptr);

    QMarginsF insets() const { return insets_; }
    void setInsets(const QMarginsF& insets);

protected:
    QRect textRect() const override;

private:
    QMarginsF insets_;
};
