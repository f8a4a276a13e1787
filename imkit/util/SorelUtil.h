#pragma once

#include "imkit/util/PhotoInfo.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

// The kit's folders, the names of what it writes there, picture preparation
// and the login password digest. A class of class methods only.
//
// Pictures carry their orientation the way an image file's EXIF tag gives it,
// as Qt's QImageIOHandler::Transformations (TransformationRotate90 is a photo
// whose bitmap lies on its side and shows turned a quarter clockwise).
class SorelUtil {
public:
    SorelUtil() = delete;

    // <Documents>, <Documents>/upload.
    static QString documentsFolder();
    static QString uploadFolder();

    static QString getAbsolutePath(const QString& name);       // upload folder + name
    static QString voicePathFromFileName(const QString& name); // Documents + "upload/…opus"
    static QByteArray voiceDataFromFileName(const QString& name);
    static QString fullPath(const QString& name); // Documents + name

    // Makes sure the upload folder exists.
    static void generateTmpPath();

    // Saves bytes under a fresh name in the upload folder and returns the
    // name ("%x%x%lx%lx" + suffix); empty (logged) when the file could not be
    // written, so no name ever points to a missing file.
    static QString filenameSaveData(const QByteArray& data, const QString& suffix);

    // Saves voice bytes as "upload/<ms since 2001><counter>.opus" under
    // Documents; the counter is a signed 8-bit value that wraps. Empty
    // (logged) when the file could not be written.
    static QString filenameFromVoiceData(const QByteArray& data);

    // Absolute path of a fresh download target in the upload folder.
    static QString generateTmpFileName(quint64 key1, quint64 key2);

    // Upright, fitted into `box` (never enlarged), saved as JPEG at the
    // highest quality. Nothing when the picture is empty or cannot be saved.
    static std::optional<PhotoInfo>
    scaleAndSaveImage(const QImage& image, const QSizeF& box,
                      QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    // Upright and fitted, not saved.
    static QImage fixOrientation(const QImage& image, const QSizeF& box,
                                 QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    // MD5 text (32 lower-case hex digits) of the password followed by the MD5
    // text of the lower-cased salt.
    static QString makePwd(const QString& password, const QString& salt);

    // Loose dictionary readers: "" / 0 for anything unexpected.
    static QString GetDicString(const QVariant& dictionary, const QString& key);
    static qint32 GetDicInt(const QVariant& dictionary, const QString& key);

    // A new random UUID, 36 upper-case characters.
    static QString UUID();
};
