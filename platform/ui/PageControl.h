#pragma once

#include "platform/ui/Control.h"

namespace plat {

// Dots that show which page of a paged view is in sight. A tap on its left
// or right half moves one page back or on and sends ValueChanged.
class PageControl : public Control {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int pages);
    // Kept within 0 ... numberOfPages - 1.
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const QColor& color);
    void setCurrentPageIndicatorTintColor(const QColor& color);
    QSize sizeForNumberOfPages(int pages) const;

    // Test hook: a tap on the right (true) or left half.
    bool tapSide(bool right);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateVisibility();

    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    QColor tint_;
    QColor currentTint_;
};

} // namespace plat
