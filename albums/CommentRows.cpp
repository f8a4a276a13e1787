/*
 * Builds, measures and places comment rows. `height` builds a throwaway row with `make`, so the
 * measurement comes from the same layout as the row that is shown.
 */
#include "CommentRows.h"

#include "albums/terminal/FamilySchoolCell.h"

#include "platform/ui/TableViewCell.h"

#include <memory>

namespace commentrow {

FamilySchoolCell* make(const QString& name, const QString& time, const QString& text)
{
    auto* row = new FamilySchoolCell(QRect());
    row->setTitleText(name);
    row->setTimeText(time);
    row->setContentText(text);
    return row;
}

qreal height(const QString& name, const QString& time, const QString& text)
{
    const std::unique_ptr<FamilySchoolCell> row(make(name, time, text));
    return row->height() + 10;
}

void show(plat::TableViewCell* cell, FamilySchoolCell* row)
{
    plat::View* content = cell->contentView();
    // Runs before the new row gets its parent, so the search can find only the old one.
    delete content->findChild<FamilySchoolCell*>(QString(), Qt::FindDirectChildrenOnly);
    row->setParent(content);
    row->show();
    cell->setFrame(QRect(cell->frame().topLeft(), row->frame().size()));
}

} // namespace commentrow
