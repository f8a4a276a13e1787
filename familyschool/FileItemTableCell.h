#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
}

// A row with a check mark at its left while the list is in its editing
// mode; a checked row has a light blue background.
class FileItemTableCell : public plat::TableViewCell {
    Q_OBJECT
public:
    FileItemTableCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::ImageView* m_checkImageView = nullptr;
    bool m_checked = false;

    void setChecked(bool checked);
    void setEditing(bool editing, bool animated);
    bool isEditing() const { return editing_; }
    void setCheckImageViewCenter(const QPoint& center, qreal alpha, bool animated);

protected:
    void layoutSubviews() override;

private:
    bool editing_ = false;
    plat::View* background_ = nullptr;
};
