#pragma once

#include "YeltGridViewCell.h"

#include <QUrl>

namespace plat {
class Label;
class RemoteImageView;
} // namespace plat

// A grid cell showing one picture with a caption strip along its bottom.
// A picture given by address is fetched only while the cell is near the
// visible part of the grid, decoded at the size the cell shows it, and
// dropped (back to the placeholder) when it moves far away, so a long album
// costs the pictures on screen only.
class YeltGridViewDefaultCell : public YeltGridViewCell {
    Q_OBJECT
public:
    explicit YeltGridViewDefaultCell(const QRect& frame = QRect(), QWidget* parent = nullptr);

    plat::RemoteImageView* backgroundView() const { return backgroundView_; }
    plat::View* textLabelBackgroundView() const { return textLabelBackgroundView_; }
    plat::Label* textLabel() const { return textLabel_; }
    int labelHeight() const { return labelHeight_; }
    int labelInset() const { return labelInset_; }

    // `requester`: who the picture comes from (its uploader), whose
    // pictures take their turns beside others'.
    void setImageURL(const QUrl& url, const QPixmap& placeholder, const QString& requester = QString());
    QUrl imageURL() const { return url_; }

    void setNearVisible(bool nearVisible) override;
    void setMayFetch(bool mayFetch) override;

protected:
    void layoutSubviews() override;

private:
    plat::RemoteImageView* backgroundView_ = nullptr;
    plat::View* textLabelBackgroundView_ = nullptr;
    plat::Label* textLabel_ = nullptr;
    int labelHeight_ = 30;
    int labelInset_ = 5;
    QUrl url_;
    bool fetched_ = false; // url_'s picture is shown or on its way

    void updatePicture();
};
