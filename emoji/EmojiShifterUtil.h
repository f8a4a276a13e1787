#pragma once

#include "emoji/EmojiTable.h"

#include <QString>

// Turns the emoji text codes of a message ("[#谢谢]", "(#name)") into the
// image codes the rich-text view draws ("[66]"). Main thread (it reads the
// tables of InputContentInChatViewManger).
class EmojiShifterUtil {
public:
    // The image code of a text code: from the topic table loaded at start-up,
    // else from the ten festival codes; a null text when neither knows it.
    static QString getOrginal(const QString& code);

    // The ten festival codes ("[#节日好]" -> "[57]" ... "[#谢谢]" -> "[66]"),
    // in their fixed order.
    static const EmojiTable& festivalTable();

    // The text as every screen shows it: each text code that getOrginal()
    // knows becomes its image code; other codes stay as typed.
    static QString convertTextCodes(const QString& text);

    // The text without characters outside the Basic Multilingual Plane (the
    // emoji of the system keyboard); everything else, U+FFFC included, stays.
    static QString getStringAfterDeleteOBJECT_REPLACEMENT_CHAR(const QString& text);
};
