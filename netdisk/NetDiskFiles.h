#pragma once

#include <QFileInfo>
#include <QString>
#include <QVariant>

// Where downloaded net-disk files live on the phone, and the texts every
// net-disk list shows for a file.
namespace netdiskfiles {

// Documents/download/<the signed-in user's name>.
QString downloadFolder();
// The longest name the file system takes, in bytes of UTF-8.
constexpr int kMostNameBytes = 255;
// The name a file is kept under: the last path component of its address,
// only when it is a plain name ("", ".", ".." and names holding a slash or
// a NUL are refused: empty then), shortened to fit (fittedName).
QString localName(const QString& fileUrl);
// `name` when it fits in kMostNameBytes; else its stem cut at a character
// so that the stem and the extension together fit, the extension kept.
QString fittedName(const QString& name);
// Whether a name is such a plain name, and fits.
bool isPlainName(const QString& name);
// The download folder joined with localName(); empty when there is none.
QString localPath(const QString& fileUrl);
// Whether the file of that address is on the phone.
bool isDownloaded(const QString& fileUrl);

// The files in the download folder, newest first.
QFileInfoList downloadedFiles();

// The list icon by the address's ending (exact case); empty for no icon.
QString iconName(const QString& fileUrl);
// The size a row shows before its "k": whole kilobytes (bytes / 1000) of
// the server's byte count, and 1 for a file of fewer than 1000 bytes.
QString sizeText(const QVariant& fileSize);

} // namespace netdiskfiles
