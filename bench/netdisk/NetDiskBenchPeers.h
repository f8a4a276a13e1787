#pragma once

// What the net-disk benches share: the upload as the net disk sends it and
// the same form as curl -F sends it, and the loopback servers they start in
// processes of their own (so no server's work is the client's).

#include "tests/support/ToolRun.h"

#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <memory>

namespace netdiskbench {

// The net disk's upload form of `file`.
inline void fillUploadForm(plat::MultipartForm& form, const QString& file)
{
    form.addField(QStringLiteral("commandtype"), QStringLiteral("uploadfile"));
    form.addField(QStringLiteral("folder_id"), QStringLiteral("0"));
    form.addFileFromPath(QStringLiteral("fileupload"), file, QFileInfo(file).fileName());
}

inline plat::HttpRequestOptions uploadOptions()
{
    plat::HttpRequestOptions options;
    options.operation = std::make_shared<plat::HttpRequestOperation>();
    options.headers = {{"Connection", "close"}};
    return options;
}

// curl's arguments for the same form to `address`, its answer dropped.
inline QStringList curlUploadArguments(const QString& file, const QString& address)
{
    return {QStringLiteral("-s"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-F"),
            QStringLiteral("commandtype=uploadfile"),
            QStringLiteral("-F"),
            QStringLiteral("folder_id=0"),
            QStringLiteral("-F"),
            QStringLiteral("fileupload=@") + file,
            address};
}

// Python's http.server over `folder`, in `server`: its address
// ("http://127.0.0.1:N/"), or an empty text when it did not start. Its line
// comes once it listens. On a busy machine Python takes many seconds to get
// there, so it is waited for as long as the server lives (CI's own limit
// bounds the whole): a deadline here would fail the gate on the machine's
// load, not on the app's figures.
inline QString startFileServer(testsupport::ChildProcess& server, const QString& folder)
{
    if (!server.start(QStringLiteral("python3"),
                      {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                       QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"), folder})
        || !server.waitForLine(testsupport::ChildProcess::kWhileItLives))
        return {};
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    const QByteArray line = server.takeLine();
    const QByteArray port = line.mid(line.indexOf(" port ") + 6).split(' ').value(0);
    return QStringLiteral("http://127.0.0.1:%1/").arg(QString::fromLatin1(port));
}

// bench_upload_sink (`program`) in `sink`, which ends with this process (its
// input closes): the net disk's upload address on it, or an empty text.
inline QString startUploadSink(testsupport::ChildProcess& sink, const QString& program)
{
    if (!sink.start(program, {}) || !sink.waitForLine(testsupport::ChildProcess::kWhileItLives))
        return {};
    // "port N"
    const QByteArray port = sink.takeLine().trimmed().mid(5);
    return QStringLiteral("http://127.0.0.1:%1/api/disk.uploaddiskfile").arg(QString::fromLatin1(port));
}

} // namespace netdiskbench
