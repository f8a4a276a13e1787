/*
 * Formats a node's five fields as one line of text; the value list must keep the order of the
 * placeholders.
 */
#include "emoji/ADTInsertEmojiCellNode.h"

#include "platform/foundation/Values.h"

QString ADTInsertEmojiCellNode::description() const
{
    return plat::format(
        QStringLiteral("m_insertIndex = %@, m_selectedEmojiIndex =%@, m_isDeleted = %@, m_oriEmo = %@, m_tranEmo = %@"),
        {m_insertIndex, m_selectedEmojiIndex, m_isDeleted, m_oriEmo, m_tranEmo});
}
