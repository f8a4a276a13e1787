#pragma once

#include "platform/ui/View.h"

namespace plat {

// A thin bar that fills from the left with the progress (0 to 1).
class ProgressView : public View {
    Q_OBJECT
public:
    explicit ProgressView(const QRect& frame, QWidget* parent = nullptr);

    float progress() const { return progress_; }
    // Values outside 0..1 are held to the nearer end; NaN counts as 0.
    void setProgress(float progress);
    void setProgressTintColor(const QColor& color);
    void setTrackTintColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float progress_ = 0;
    QColor tint_;
    QColor track_;
};

} // namespace plat
