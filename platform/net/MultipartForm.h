#pragma once

#include "platform/net/HttpError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace plat {

// A multipart/form-data body: parts in the order they were added. Framing:
// "--B" CRLF before the first part, CRLF "--B" CRLF before every further
// part, CRLF "--B--" CRLF at the end; each part has a Content-Disposition
// line (and a Content-Type line for files), a blank line, then its bytes.
class MultipartForm {
public:
    // An empty boundary picks a random one.
    explicit MultipartForm(const QByteArray& boundary = QByteArray());

    // A text part (value described as in a form; a QByteArray goes as it is).
    void addField(const QString& name, const QVariant& value);
    // A file part from bytes in memory.
    void addFile(const QString& name, const QString& fileName, const QString& mimeType, const QByteArray& data);
    // A file part read from disk as the body is sent. An empty file name takes the
    // file's own name, an empty MIME type is guessed from the file.
    void addFileFromPath(const QString& name, const QString& filePath, const QString& fileName = QString(),
                         const QString& mimeType = QString());

    QByteArray boundary() const { return boundary_; }
    bool isEmpty() const { return parts_.isEmpty(); }

    // One stretch of the body: bytes in memory, or a file's bytes read from
    // disk as the body goes out.
    struct Piece {
        QByteArray bytes;
        QString filePath; // when set, `fileSize` bytes of this file
        qint64 fileSize = 0;
    };
    struct Streamed {
        QList<Piece> pieces;
        qint64 size = 0;                // the whole body's bytes
        QByteArray contentType;         // "multipart/form-data; boundary=..."
        QByteArray delimiter;           // "--" and the boundary: no file part may hold it
        std::optional<HttpError> error; // a file part could not be read
    };
    // The body in pieces, files left on disk (only their length is read).
    // Should a part in memory contain the boundary, a fresh random one is
    // taken instead, so no part can be cut short; servers take the boundary
    // from the Content-Type. A file is only checked as it is sent: the
    // sender watches its bytes for `delimiter` and, should it be there,
    // sends the body again with `freshBoundary`.
    Streamed stream(const QUrl& forUrl = QUrl(), bool freshBoundary = false) const;

    static QByteArray randomBoundary();

private:
    struct Part {
        QString name;
        QString fileName;
        QString mimeType;
        QByteArray data;
        QString filePath; // read as the body is sent when set
        bool isFile = false;
    };
    QByteArray boundary_;
    QList<Part> parts_;
};

} // namespace plat
