/*
 * Builds a multipart/form-data body as a run of pieces, some held in memory and others named by
 * file path. The add methods only append parts, in the order the body will have; stream() then
 * lays out headers and delimiters, and adds up the total size. It leaves the form unchanged, so
 * one form can be streamed again, with a fresh boundary if asked.
 */
#include "platform/net/MultipartForm.h"

#include "platform/net/FormFields.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

namespace plat {

namespace {

// Quoted-string contents of a Content-Disposition parameter: a quote or a
// line break would end the header early, so they are escaped the way
// browsers do.
QByteArray dispositionText(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('"', "%22");
    out.replace('\r', "%0D");
    out.replace('\n', "%0A");
    return out;
}

// Without line breaks, a media type cannot end its header line and begin another.
QByteArray headerText(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\r', "");
    out.replace('\n', "");
    return out;
}

} // namespace

// A boundary passed in is the first choice only: stream() takes a random one instead when it
// collides with the contents.
MultipartForm::MultipartForm(const QByteArray& boundary) : boundary_(boundary.isEmpty() ? randomBoundary() : boundary)
{
}

void MultipartForm::addField(const QString& name, const QVariant& value)
{
    // With the last member false, stream() writes neither a file name nor a Content-Type for this
    // part.
    parts_.append(Part{name, {}, {}, formValueBytes(value), {}, false});
}

void MultipartForm::addFile(const QString& name, const QString& fileName, const QString& mimeType,
                            const QByteArray& data)
{
    parts_.append(Part{name, fileName, mimeType, data, {}, true});
}

void MultipartForm::addFileFromPath(const QString& name, const QString& filePath, const QString& fileName,
                                    const QString& mimeType)
{
    // The path is kept, not the contents, so a file that cannot be opened is reported by stream().
    parts_.append(Part{name,
                       fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName,
                       mimeType.isEmpty() ? QMimeDatabase().mimeTypeForFile(filePath).name() : mimeType,
                       {},
                       filePath,
                       true});
}

QByteArray MultipartForm::randomBoundary()
{
    // Padding keeps leading zeros, so the length is always 41: 9 characters of prefix and two
    // numbers of 16 digits, where 0xff gives 00000000000000ff.
    QRandomGenerator* random = QRandomGenerator::global();
    return "Boundary+" + QByteArray::number(random->generate64(), 16).rightJustified(16, '0')
           + QByteArray::number(random->generate64(), 16).rightJustified(16, '0');
}

MultipartForm::Streamed MultipartForm::stream(const QUrl& forUrl, bool freshBoundary) const
{
    Streamed streamed;
    // Headers are built before the boundary is chosen, because they are searched for it too.
    // heads[i] belongs to parts_[i] throughout.
    QList<QByteArray> heads;
    for (const Part& part : parts_) {
        QByteArray head = "Content-Disposition: form-data; name=\"" + dispositionText(part.name) + '"';
        if (part.isFile) {
            head += "; filename=\"" + dispositionText(part.fileName) + '"';
            head += "\r\nContent-Type: "
                    + headerText(part.mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : part.mimeType);
        }
        head += "\r\n\r\n";
        heads.append(head);
    }
    // Files are looked at, not read: their bytes go out from disk.
    QList<qint64> fileSizes(parts_.size(), 0);
    // One file that cannot be opened fails the whole form before any piece is made. The size read
    // here goes into the total, so a file that changes length later no longer matches it.
    for (qsizetype i = 0; i < parts_.size(); ++i) {
        if (parts_[i].filePath.isEmpty())
            continue;
        QFile file(parts_[i].filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            streamed.error = HttpError::transport(HttpError::FileDoesNotExist, forUrl, parts_[i].filePath);
            return streamed;
        }
        fileSizes[i] = file.size();
    }

    // The delimiter inside a part would make the receiver end that part early.
    auto collides = [&](const QByteArray& boundary) {
        const QByteArray delimiter = "--" + boundary;
        for (qsizetype i = 0; i < heads.size(); ++i) {
            if (heads[i].contains(delimiter) || parts_[i].data.contains(delimiter))
                return true;
        }
        return false;
    };
    QByteArray boundary = freshBoundary ? randomBoundary() : boundary_;
    while (collides(boundary))
        boundary = randomBoundary();

    // Bytes in memory are gathered into as few pieces as the files allow.
    QByteArray pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        // The size is added first, since the exchange below empties the buffer.
        streamed.size += pending.size();
        streamed.pieces.append(Piece{std::exchange(pending, QByteArray()), {}, 0});
    };
    for (qsizetype i = 0; i < heads.size(); ++i) {
        // The line break before a delimiter belongs to the delimiter and not to the data before
        // it; the first one has nothing to close.
        pending += (i == 0 ? "--" : "\r\n--") + boundary + "\r\n";
        pending += heads[i];
        if (parts_[i].filePath.isEmpty()) {
            pending += parts_[i].data;
            continue;
        }
        // What was gathered so far must go out ahead of the file. A field followed by a file on
        // disk gives three pieces: the field with the file's headers, the file, and the closing
        // delimiter.
        flush();
        streamed.size += fileSizes[i];
        streamed.pieces.append(Piece{{}, parts_[i].filePath, fileSizes[i]});
    }
    // An empty form still closes properly: "--B--" CRLF.
    pending += (heads.isEmpty() ? "--" : "\r\n--") + boundary + "--\r\n";
    flush();
    streamed.contentType = "multipart/form-data; boundary=" + boundary;
    streamed.delimiter = "--" + boundary;
    return streamed;
}

} // namespace plat
