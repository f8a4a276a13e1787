#pragma once

#include <QString>

// Stand-in of the emoji code conversion, with only the lookup of one code.
class EmojiShifterUtil {
public:
    // The image code of an emoji text code ("[#name]" or "(#name)"): from the
    // topic table loaded at start-up, else from the ten greeting codes; a
    // null text when neither knows it.
    static QString getOrginal(const QString& code);
};
