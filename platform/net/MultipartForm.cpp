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

QByteArray headerText(const QString& text)
{
    QByteArray out = text.toUtf8();
    out.replace('\r', "");
    out.replace('\n', "");
    return out;
}

} // namespace

MultipartForm::MultipartForm(const QByteArray& boundary) : boundary_(boundary.isEmpty() ? randomBoundary() : boundary)
{
}

void MultipartForm::addField(const QString& name, const QVariant& value)
{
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
    parts_.append(Part{name,
                       fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName,
                       mimeType.isEmpty() ? QMimeDatabase().mimeTypeForFile(filePath).name() : mimeType,
                       {},
                       filePath,
                       true});
}

QByteArray MultipartForm::randomBoundary()
{
    QRandomGenerator* random = QRandomGenerator::global();
    return "Boundary+" + QByteArray::number(random->generate64(), 16).rightJustified(16, '0')
           + QByteArray::number(random->generate64(), 16).rightJustified(16, '0');
}

MultipartForm::Encoded MultipartForm::encode(const QUrl& forUrl) const
{
    Encoded encoded;
    QList<QByteArray> heads;
    QList<QByteArray> datas;
    for (const Part& part : parts_) {
        QByteArray head = "Content-Disposition: form-data; name=\"" + dispositionText(part.name) + '"';
        if (part.isFile) {
            head += "; filename=\"" + dispositionText(part.fileName) + '"';
            head += "\r\nContent-Type: "
                    + headerText(part.mimeType.isEmpty() ? QStringLiteral("application/octet-stream") : part.mimeType);
        }
        head += "\r\n\r\n";
        heads.append(head);
        if (!part.filePath.isEmpty()) {
            QFile file(part.filePath);
            if (!file.open(QIODevice::ReadOnly)) {
                encoded.error = HttpError::transport(HttpError::FileDoesNotExist, forUrl, part.filePath);
                return encoded;
            }
            datas.append(file.readAll());
        } else {
            datas.append(part.data);
        }
    }

    auto collides = [&](const QByteArray& boundary) {
        const QByteArray delimiter = "--" + boundary;
        for (qsizetype i = 0; i < heads.size(); ++i) {
            if (heads[i].contains(delimiter) || datas[i].contains(delimiter))
                return true;
        }
        return false;
    };
    QByteArray boundary = boundary_;
    while (collides(boundary))
        boundary = randomBoundary();

    qsizetype size = 0;
    for (qsizetype i = 0; i < heads.size(); ++i)
        size += heads[i].size() + datas[i].size() + boundary.size() + 6;
    encoded.body.reserve(size + boundary.size() + 8);
    for (qsizetype i = 0; i < heads.size(); ++i) {
        encoded.body += (i == 0 ? "--" : "\r\n--") + boundary + "\r\n";
        encoded.body += heads[i];
        encoded.body += datas[i];
    }
    // An empty form still closes properly: "--B--" CRLF.
    encoded.body += (heads.isEmpty() ? "--" : "\r\n--") + boundary + "--\r\n";
    encoded.contentType = "multipart/form-data; boundary=" + boundary;
    return encoded;
}

} // namespace plat
