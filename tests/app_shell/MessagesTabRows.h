#pragma once

#include "im/MessageCenterTableviewCell.h"
#include "im/talkmainViewController.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QStringList>

#include <functional>

namespace testsupport {

// What each conversation row of the messages tab shows, top to bottom, as
// `describe` reads its cell ("<no cell>" where the table made none).
inline QStringList conversationRows(talkmainViewController* messages,
                                    const std::function<QString(const MessageCenterTableviewCell&)>& describe)
{
    QStringList rows;
    plat::TableView* table = messages->tableView();
    for (int row = talkmainViewController::kFixedRows; row < table->numberOfRowsInSection(0); ++row) {
        auto* cell =
            qobject_cast<MessageCenterTableviewCell*>(table->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
        rows << (cell ? describe(*cell) : QStringLiteral("<no cell>"));
    }
    return rows;
}

} // namespace testsupport
