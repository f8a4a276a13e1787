#pragma once

#include <QColor>

class UIColor_Helper {
public:
    // An opaque colour from 0xRRGGBB: each byte divided by 255.
    static QColor colorWithHex(quint32 hex);
};
