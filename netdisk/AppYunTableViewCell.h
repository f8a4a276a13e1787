#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// A row of the own and the shared net-disk lists: the file-type icon, the
// description, the uploader line, the time with the size, and the marks
// "已分享" and "已下载" (two places: beside the share mark, or at the right
// edge). The screens fill and show what they need.
class AppYunTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    AppYunTableViewCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;
    plat::ImageView* titleImage = nullptr;
    plat::Label* classLabel = nullptr;
    plat::Label* timeLabel = nullptr;
    plat::Label* shareLabel = nullptr;
    plat::Label* downLoadLabel = nullptr;
    plat::Label* downLoadLabel1 = nullptr;
};
