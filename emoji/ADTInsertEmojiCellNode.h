#pragma once

#include <QString>

// One emoji inserted into a chat input: the picture shown in the editor and
// the text code that stands in its place in the text to send.
class ADTInsertEmojiCellNode {
public:
    // The editor's cursor position just after the emoji's placeholder
    // character, so the placeholder is at m_insertIndex - 1.
    qint64 m_insertIndex = 0;
    // Which entry of the emoji panel was picked (kept for the caller).
    qint64 m_selectedEmojiIndex = 0;
    // Set when a deletion covered the placeholder.
    bool m_isDeleted = false;
    // The image code: the name of the picture shown in the editor ("[1]").
    QString m_oriEmo;
    // The text code sent in place of the picture ("[#微笑]").
    QString m_tranEmo;

    QString description() const;
    bool operator==(const ADTInsertEmojiCellNode&) const = default;
};
