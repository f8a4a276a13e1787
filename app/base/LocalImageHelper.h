#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QSizeF>
#include <QString>

// The signed-in user's folder for voice files, names of new files, and
// picture thumbnails.
class LocalImageHelper {
public:
    // Documents/uploadFile/<user id>/file; the flag does not matter. The
    // folder is not created here (the recorder creates it).
    static QString getStoredFilePath(bool flag);

    // The current time as "yyyy-MM-dd HH:mm:ss:SSS" (no extension).
    static QString getAudioNameFromCurrentTime();

    // Writes the data to the path; false (and nothing left behind) when the
    // folder does not exist or the write fails.
    static bool saveAudioFileWithFileData(const QByteArray& data, const QString& path);

    // Removes the file; true only when a file was there and is gone.
    static bool deleteCurrentFile(const QString& path);

    // The picture of a file, scaled so that its longer side is at most 100
    // points (keeping its aspect); a null picture when the file is missing
    // or no picture.
    static QPixmap getImageWithPath(const QString& path);

    // The picture drawn into a new one of exactly that size (scale 1).
    static QPixmap imageWithImageSimple(const QPixmap& image, const QSizeF& scaledToSize);
};
