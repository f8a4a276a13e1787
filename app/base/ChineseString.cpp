#include "app/base/ChineseString.h"

#include "app/base/PinyinInitial.h"

QString ChineseString::pinYinKeyOf(const QString& name)
{
    QString key;
    key.reserve(name.size());
    for (QChar unit : name)
        key += QChar::fromLatin1(pinyinInitialOfCharacter(unit.unicode())).toUpper();
    return key;
}
