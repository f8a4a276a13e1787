/*
 * Declares a view for showing that work is going on: callers pick a style or colour, then start
 * and stop it, while the private fields keep the current step and the running flag that
 * isAnimating() reads.
 */
#pragma once

#include "platform/ui/View.h"

// A forward declaration is enough because only a pointer is held here.
class QTimer;

namespace plat {

// The turning spokes that say "working".
class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White, QWidget* parent = nullptr);

    Style style() const { return style_; }
    void setStyle(Style style);
    void setColor(const QColor& color);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Hidden while stopped (on by default).
    void setHidesWhenStopped(bool hides);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    QColor color_;
    QTimer* timer_ = nullptr;
    int step_ = 0;
    // Starts out stopped, so a new indicator needs startAnimating().
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

} // namespace plat
