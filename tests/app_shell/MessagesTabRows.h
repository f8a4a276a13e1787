#pragma once

#include "chat/ChatMainViewController.h"
#include "im/MessageCenterTableviewCell.h"
#include "im/talkmainViewController.h"

#include "tests/support/AppTest.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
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

// Opens the chat of the conversation row `index` (0: the first below the
// fixed rows) with a click through the window; the chat screen, or null.
inline ChatMainViewController* openConversationAt(talkmainViewController* messages, int index)
{
    if (index < 0)
        return nullptr;
    plat::TableView* table = messages->tableView();
    const QRect row =
        table->rectForRowAtIndexPath(plat::IndexPath::forRow(talkmainViewController::kFixedRows + index, 0));
    if (!clickThroughWindow(table, row.center() - table->contentOffset()))
        return nullptr;
    ChatMainViewController* chatScreen = nullptr;
    waitUntil([&] {
        return (chatScreen =
                    qobject_cast<ChatMainViewController*>(messages->navigationController()->topViewController()));
    });
    return chatScreen;
}

} // namespace testsupport
