#pragma once

#include <QString>
#include <QVariantList>

class NSArray_Log {
public:
    // "[", a line break, then "<element>," and a line break for each element,
    // then "]"; the last "," of the whole text is removed.
    static QString descriptionWithLocale(const QVariantList& array);
};
