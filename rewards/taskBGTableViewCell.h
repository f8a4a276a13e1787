#pragma once

#include "platform/ui/TableViewCell.h"

namespace plat {
class ImageView;
class Label;
} // namespace plat

// A task row with a small title badge ("buttonbg") over a red task text.
// No screen uses it.
class taskBGTableViewCell : public plat::TableViewCell {
    Q_OBJECT
public:
    explicit taskBGTableViewCell(const QString& reuseIdentifier);

    plat::Label* titleLable = nullptr;
    plat::ImageView* BgImage = nullptr;
    plat::Label* taskLable = nullptr;
};
