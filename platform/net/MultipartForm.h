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
    // A file part read when the body is built. An empty file name takes the
    // file's own name, an empty MIME type is guessed from the file.
    void addFileFromPath(const QString& name, const QString& filePath, const QString& fileName = QString(),
                         const QString& mimeType = QString());

    QByteArray boundary() const { return boundary_; }
    bool isEmpty() const { return parts_.isEmpty(); }

    struct Encoded {
        QByteArray body;
        QByteArray contentType;         // "multipart/form-data; boundary=..."
        std::optional<HttpError> error; // a file part could not be read
    };
    // Builds the body. Should any part's bytes contain the boundary, the body
    // is built with a fresh random boundary instead, so no part can be cut
    // short; servers take the boundary from the Content-Type.
    Encoded encode(const QUrl& forUrl = QUrl()) const;

    static QByteArray randomBoundary();

private:
    struct Part {
        QString name;
        QString fileName;
        QString mimeType;
        QByteArray data;
        QString filePath; // read at encode time when set
        bool isFile = false;
    };
    QByteArray boundary_;
    QList<Part> parts_;
};

} // namespace plat
