#pragma once

#include "platform/ui/TableViewCell.h"

#include <QVariantMap>

class labelInHomeworkCell;

namespace plat {
class ImageView;
class Label;
} // namespace plat

// A favourites row of the older screens: a head picture, the author's name,
// the text with its emoji codes drawn as pictures, and the time under it.
class FavoritedCell : public plat::TableViewCell {
    Q_OBJECT
public:
    FavoritedCell(plat::TableViewCellStyle style, const QString& reuseIdentifier);

    plat::ImageView* head = nullptr;
    plat::Label* name = nullptr;
    labelInHomeworkCell* content = nullptr;
    plat::Label* time = nullptr;

    // Fills the row from "contentUserName", "content" and "time".
    void setCurrentData(const QVariantMap& data);
    // Every "(#word)" code the topic emoji table knows becomes its picture
    // code; unknown codes stay as typed. Shows and answers the result.
    QString analyze(const QString& text);
};
