#pragma once

#include <QString>

// Description of a picture the kit saved as JPEG in its upload folder.
struct PhotoInfo {
    QString filename;  // name inside the upload folder
    QString localPath; // absolute path
    qint64 size = 0;   // JPEG length in bytes
    float width = 0;   // saved size in pixels
    float height = 0;
};
