#pragma once

#include "platform/net/FormFields.h"

#include <QString>

// The query text of the signed community calls.
class NSDictionary_NSURL {
public:
    // "name=value" pairs in the fields' order, joined by "&", no leading "?";
    // the empty text for no fields. Names and values are written as "%@"
    // gives them and escaped as UTF-8 for a query: every byte outside the
    // letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / becomes "%XX". So a
    // blank is "%20", and "&", "=", "+", "?" inside a value are escaped and
    // cannot break the pair structure.
    static QString getAsQueryParams(const plat::FormFields& fields);
};
