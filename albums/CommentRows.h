#pragma once

#include <QString>

class FamilySchoolCell;

namespace plat {
class TableViewCell;
}

// The rows of the space and terminal comment lists: a comment's author,
// time and text in a `FamilySchoolCell` that sizes itself to the text.
namespace commentrow {

// A row (with no parent yet) showing one comment.
FamilySchoolCell* make(const QString& name, const QString& time, const QString& text);

// The height a table row needs for that comment: the row's own and 10
// below it.
qreal height(const QString& name, const QString& time, const QString& text);

// Puts `row` into `cell` in place of the row the cell showed before and
// gives the cell the row's size.
void show(plat::TableViewCell* cell, FamilySchoolCell* row);

} // namespace commentrow
