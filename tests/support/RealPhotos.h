#pragma once

#include "tests/support/ToolRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

// Photos as a camera saves them, made by the JPEG library's own encoder
// (cjpeg) of a generated picture with a photo's smooth shades and texture:
// real coded data at a real size, in any sampling, baseline or progressive.
// Each is made once a test process, in a folder of its own that goes with
// the process.
namespace testsupport {

struct RealPhoto {
    QSize size;
    // cjpeg's -sample: "1x1" colour at full resolution (4:4:4), "2x1"
    // (4:2:2), "2x2" (4:2:0).
    const char* sampling;
    bool progressive;
    // Grey alone (cjpeg's -grayscale), with no colour to sample.
    bool grey = false;
    // Arithmetic coding (cjpeg's -arithmetic) in the place of huffman.
    bool arithmetic = false;
    // Shades alone, without texture (a sky, a wall out of focus): some
    // two bits a block once coded progressive.
    bool smooth = false;
};

inline QString realPhotoName(const RealPhoto& photo)
{
    return QStringLiteral("photo%1x%2-%3%4%5.jpg")
        .arg(photo.size.width())
        .arg(photo.size.height())
        .arg(photo.grey ? QStringLiteral("grey") : QString::fromLatin1(photo.sampling))
        .arg(photo.progressive ? QStringLiteral("-progressive") : QString())
        .arg(photo.smooth ? QStringLiteral("-smooth") : QString())
        .replace(QStringLiteral(".jpg"), photo.arithmetic ? QStringLiteral("-arithmetic.jpg") : QStringLiteral(".jpg"));
}

// The photo's file (empty when cjpeg is missing or fails).
inline QString realPhotoPath(const RealPhoto& photo)
{
    static QMutex mutex;
    static QTemporaryDir* const folder = new QTemporaryDir;
    static QHash<QString, QString> made;
    const QMutexLocker lock(&mutex);
    const QString name = realPhotoName(photo);
    if (const auto found = made.constFind(name); found != made.constEnd())
        return *found;
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (cjpeg.isEmpty() || !folder->isValid())
        return {};
    // The picture as a PPM, written a row at a time.
    const QString ppm = folder->filePath(name + ".ppm");
    {
        QFile file(ppm);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        const int w = photo.size.width();
        const int h = photo.size.height();
        file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1());
        std::vector<char> row(static_cast<size_t>(w) * 3);
        std::vector<double> across(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            across[size_t(x)] = photo.smooth ? 0 : 24 * std::sin(x / 9.0);
        std::vector<int> diagonal(static_cast<size_t>(w + h));
        const double wave = photo.smooth ? 1000 : 50;
        for (int d = 0; d < w + h; ++d)
            diagonal[size_t(d)] = int(120 + 60 * std::sin(d / wave));
        for (int y = 0; y < h; ++y) {
            const double down = std::cos(y / 13.0);
            for (int x = 0; x < w; ++x) {
                const double texture = across[size_t(x)] * down;
                row[size_t(x) * 3] = char(std::clamp(int(40 + 160.0 * x / w + texture), 0, 255));
                row[size_t(x) * 3 + 1] = char(std::clamp(int(60 + 150.0 * y / h - texture), 0, 255));
                row[size_t(x) * 3 + 2] = char(diagonal[size_t(x + y)]);
            }
            file.write(row.data(), qint64(row.size()));
        }
    }
    const QString path = folder->filePath(name);
    QStringList arguments{"-quality", "85"};
    if (photo.grey)
        arguments << "-grayscale";
    else
        arguments << "-sample" << QLatin1String(photo.sampling);
    if (photo.progressive)
        arguments << "-progressive";
    if (photo.arithmetic)
        arguments << "-arithmetic";
    arguments << "-outfile" << path << ppm;
    const ToolRun cjpegRun = runTool(cjpeg, arguments, {}, 120000);
    const bool done = cjpegRun.finished && cjpegRun.exitCode == 0;
    QFile::remove(ppm);
    if (!done)
        return {};
    made.insert(name, path);
    return path;
}

inline QByteArray realPhotoBytes(const RealPhoto& photo)
{
    QFile file(realPhotoPath(photo));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The photo re-encoded by the JPEG library's own transcoder (jpegtran) in
// the scans `script` lists (its -scans file), with no loss: the same
// coefficients, coded in other scans. Empty when jpegtran is missing.
inline QByteArray realPhotoRescanned(const RealPhoto& photo, const QString& script)
{
    const QString source = realPhotoPath(photo);
    const QString jpegtran = QStandardPaths::findExecutable(QStringLiteral("jpegtran"));
    const QTemporaryDir folder;
    if (source.isEmpty() || jpegtran.isEmpty() || !folder.isValid())
        return {};
    QFile scans(folder.filePath(QStringLiteral("scans.txt")));
    if (!scans.open(QIODevice::WriteOnly) || scans.write(script.toLatin1()) < 0)
        return {};
    scans.close();
    const QString out = folder.filePath(QStringLiteral("rescanned.jpg"));
    const ToolRun run = runTool(jpegtran, {"-scans", scans.fileName(), "-outfile", out, source}, {}, 120000);
    QFile file(out);
    return run.finished && run.exitCode == 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The photos any phone may send, up to 48 MP, that must show everywhere.
inline QList<RealPhoto> largeRealPhotos()
{
    return {
        {QSize(6336, 4752), "1x1", true}, // 30 MP, colour at full resolution
        {QSize(7296, 5472), "2x1", true}, // 40 MP, colour at half width
        {QSize(8064, 6048), "1x1", true}, // 48 MP, colour at full resolution
    };
}

} // namespace testsupport
