#pragma once

#include "platform/ui/Control.h"

namespace plat {

// An on/off switch (51 x 31). A tap flips it and sends ValueChanged;
// setOn() in code sends nothing.
class Switch : public Control {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    void setOnTintColor(const QColor& color);

protected:
    void touchUpInside() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    QColor onTint_;
};

} // namespace plat
