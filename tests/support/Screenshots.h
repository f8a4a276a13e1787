#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

namespace testsupport {

// Where tests save pictures of screens: VZ_SCREENSHOT_DIR, else the build
// tree's screenshots folder.
inline QString screenshotFolder()
{
    const QString fromEnv = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
    const QString folder = fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + "/../screenshots" : fromEnv;
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

// Pixels clearly darker than a light background: drawn text.
inline int darkPixels(const QImage& image, const QRect& region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (qGray(image.pixel(x, y)) < 110)
                ++count;
    return count;
}

} // namespace testsupport
