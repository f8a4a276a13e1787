#pragma once

#include "tests/support/PicturesOfSize.h"

#include <QByteArray>
#include <QSize>

// What an honest screen asks of a server beside a hostile one: a photo and
// a class's list, each of a real size.
namespace testsupport {

// A photo of 600 kB on the wire.
inline QByteArray honestPhoto()
{
    QByteArray bytes = pngOfSize(QSize(320, 240), Qt::darkCyan);
    bytes.append(QByteArray(600 * 1024 - bytes.size(), '\0'));
    return bytes;
}

// A class's list of about half a megabyte.
inline QByteArray classListBody()
{
    QByteArray list = "{\"rows\":[";
    for (int i = 0; i < 10000; ++i)
        list += (i ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(i)
                + ",\"title\":\"a row of the class's list\"}";
    return list + "]}";
}

} // namespace testsupport
