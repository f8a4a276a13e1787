#pragma once

#include "platform/ui/PageControl.h"

#include <QPixmap>

// Page dots drawn with two bundle pictures: the current page's dot shows
// activeImage ("inactive_page_image"), every other dot inactiveImage
// ("active_page_image"). Starts at page 1.
class GrayPageControl : public plat::PageControl {
    Q_OBJECT
public:
    explicit GrayPageControl(QWidget* parent = nullptr);
    GrayPageControl(const QRect& frame, QWidget* parent);

    QPixmap activeImage() const { return activeImage_; }
    QPixmap inactiveImage() const { return inactiveImage_; }

    void setCurrentPage(int page);
    // Redraws the dots with their pictures.
    void updateDots();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap activeImage_;
    QPixmap inactiveImage_;
};
