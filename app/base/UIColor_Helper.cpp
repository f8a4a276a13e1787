/*
 * Shifts each byte out of the number; bits above the lowest 24 are ignored.
 */
#include "app/base/UIColor_Helper.h"

QColor UIColor_Helper::colorWithHex(quint32 hex)
{
    return QColor::fromRgbF(float((hex >> 16) & 0xff) / 255.0f, float((hex >> 8) & 0xff) / 255.0f,
                            float(hex & 0xff) / 255.0f, 1.0f);
}
