#pragma once

#include "services/ServiceHttpClient.h"

#include <QString>

#include <functional>
#include <optional>

// The feed's own client of the terminal command interface: publishes an
// item, downloads a voice clip into the temporary folder, and carries the
// homework reply. Every operation returns at once; exactly one of its blocks
// runs later, on the main thread.
class HomeworkClient : public ServiceHttpClient {
    Q_OBJECT
public:
    using PublishSuccess = std::function<void(const QString& result)>;
    // The text to show: the server's `desc` of a refusal, or "发送失败" when
    // it gave none or no answer came at all.
    using PublishFailure = std::function<void(const QString& message)>;
    using DownloadSuccess = std::function<void(const QString& localPath)>;
    using DownloadFailure = std::function<void(const plat::HttpError& error)>;
    using ReplySuccess = std::function<void(const QVariant& reply)>;
    using ReplyFailure = std::function<void(const plat::HttpError& error)>;

    static HomeworkClient& sharedClient();

    // "addDynamic" as a multipart form of text parts; an empty id text is
    // left out. Only a reply whose `result` reads as 1 is a published item
    // (success gets "1"); a refusal, a reply that is not JSON and a transport
    // failure all reach `failure`.
    void sendHomeworkWithMode(const QString& imageIds, const QString& content, const QString& videoIds,
                              const QString& audioIds, PublishSuccess success, PublishFailure failure);

    // Downloads the clip at an absolute address into the temporary folder,
    // named by the address's last path component (a file of that name is
    // replaced); success gets the file's path. An address whose last
    // component is not a plain file name ("", ".", "..") is refused without
    // a request.
    void downloadSPX(const QString& url, DownloadSuccess success, DownloadFailure failure);

    // "uploadAttachment": one picture (type "0") or voice clip (type "1") of
    // an item still to be written, as a multipart form asking for no
    // persistent connection. The completion gets the attachment id when the
    // server accepted the file; otherwise the id is 0 with the server's
    // `desc` (a reply that is not JSON, or lacks `result`, is a refusal
    // without one), or, with `transport` set, no answer came at all.
    using UploadCompletion = std::function<void(int fileId, const QString& desc, bool transport)>;
    void uploadAttachment(const QByteArray& data, const QString& fileName, const QString& contentType,
                          const QString& attachmentType, const QString& length, UploadCompletion completion);

    // "homework_replymsg"; either block may be empty.
    void sendHomeworkComment(const QString& msgId, const QString& content, ReplySuccess success, ReplyFailure failure);

    // The file name a clip address is stored under, or nothing when the
    // address names no safe plain file.
    static std::optional<QString> safeFileName(const QString& url);

private:
    HomeworkClient();
};
