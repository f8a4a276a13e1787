#include "app/base/ChineseString.h"

#include "app/base/PinyinInitial.h"

QString ChineseString::pinYinKeyOf(const QString& name)
{
    QString key;
    key.reserve(name.size());
    // The surname stands first: only there is a surname reading taken.
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name.at(at).unicode();
        key += QChar::fromLatin1(at == 0 ? pinyinInitialOfSurname(unit) : pinyinInitialOfCharacter(unit)).toUpper();
    }
    return key;
}
