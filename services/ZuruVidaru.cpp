/*
 * Turns account operations into commands that are all posted to one path and told apart by the
 * command name given to `terminalCommand`. Plain commands go through `postCommand`, which logs the
 * reply and hands it on. The profile request posts by itself because its reply must first be read
 * as a model, and both picture uploads share `uploadImage`, which sends a multipart form. Results
 * come back through the caller's completion, which may be empty on the paths written out here.
 */
#include "services/ZuruVidaru.h"

#include "app/base/ServerConstants.h"
#include "app/base/ZELKEncrypt.h"
#include "services/ServicesLog.h"

#include "platform/foundation/Values.h"

#include <QBuffer>
#include <QTimer>

namespace {

QString terminalPath()
{
    return QStringLiteral("/") + QLatin1String(kTerminalPath);
}

} // namespace

ZuruVidaru& ZuruVidaru::sharedClient()
{
    // Made on the first call and never deleted, so no destructor runs while the program's other
    // statics are being torn down. As a QObject it belongs to the thread that makes this first
    // call.
    static ZuruVidaru* client = new ZuruVidaru();
    return *client;
}

// The base class gets the function itself, not an address read at construction.
ZuruVidaru::ZuruVidaru() : ServiceHttpClient(&ServerConstants::terminalBaseURL)
{
    setDefaultHeader("Content-Type", "application/x-www-form-urlencoded");
}

void ZuruVidaru::postCommand(const plat::FormFields& fields, Completion completion)
{
    // The completion is needed twice, in the success lambda and in `failureOf`, so it is copied
    // here and not moved.
    postJSON(
        terminalPath(), fields,
        [completion](const QVariant& reply) {
            qCInfo(lcServices).noquote() << "reply:" << plat::description(reply);
            if (completion)
                completion(reply, std::nullopt);
        },
        failureOf(completion));
}

void ZuruVidaru::resetpassword(const QString& oldPassword, const QString& newPassword, Completion completion)
{
    // Both passwords are encoded before they enter the fields; `postCommand` sends what it is
    // given and encodes nothing itself.
    postCommand(terminalCommand(QStringLiteral("setpwd"),
                                {{QStringLiteral("original_pwd"), ZELKEncrypt::encodeDES(oldPassword)},
                                 {QStringLiteral("new_pwd"), ZELKEncrypt::encodeDES(newPassword)}}),
                std::move(completion));
}

void ZuruVidaru::getDentify(const QString& username, const QString& userType, Completion completion)
{
    postCommand(terminalCommand(QStringLiteral("getdentify"),
                                {{QStringLiteral("username"), username}, {QStringLiteral("usertype"), userType}}),
                std::move(completion));
}

void ZuruVidaru::send_pwd(const QString& dentify, const QString& username, const QString& userType,
                          const QString& newPassword, Completion completion)
{
    // The new password travels under `newpassword` here but under `new_pwd` in `resetpassword`, so
    // the two field lists cannot be merged.
    postCommand(terminalCommand(QStringLiteral("send_pwd"),
                                {{QStringLiteral("dentify"), dentify},
                                 {QStringLiteral("newpassword"), ZELKEncrypt::encodeDES(newPassword)},
                                 {QStringLiteral("usertype"), userType},
                                 {QStringLiteral("username"), username}}),
                std::move(completion));
}

void ZuruVidaru::getIndividualInfo(const QString& userId, InfoCompletion completion)
{
    // Does not use `postCommand`, whose completion takes the raw reply; this one takes a model, so
    // success and failure each need their own lambda.
    postJSON(
        terminalPath(),
        terminalCommand(QStringLiteral("getIndividualInfo"),
                        {{QStringLiteral("userid"), userId}, {QStringLiteral("nums"), QStringLiteral("3")}}),
        [completion](const QVariant& reply) {
            QString error;
            const std::optional<IMClientIndividualInfoModel> model =
                IMClientIndividualInfoModel::fromJSON(reply, &error);
            if (!model) {
                // The contact card stays as it was.
                qCWarning(lcServices).noquote() << "personal information reply not read:" << error;
                return;
            }
            if (completion)
                completion(model, std::nullopt);
        },
        [completion](const plat::HttpError& error) {
            if (completion)
                completion(std::nullopt, error);
        });
}

void ZuruVidaru::uplogo(const QImage& image, Completion completion)
{
    // The two uploads differ only in the command name and the file name; encoding, the check for a
    // missing picture and sending are shared.
    uploadImage(QStringLiteral("send_avatar"), image, QStringLiteral("avatar.jpg"), std::move(completion));
}

void ZuruVidaru::upback(const QImage& image, Completion completion)
{
    uploadImage(QStringLiteral("upload_individualcenter_bg"), image, QStringLiteral("bg.jpg"), std::move(completion));
}

void ZuruVidaru::uploadImage(const QString& commandtype, const QImage& image, const QString& fileName,
                             Completion completion)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The null test comes first, then `save` does the encoding, at quality 20 on Qt's scale of 0
    // to 100. QBuffer writes straight into `jpeg`, so the bytes are ready below without closing
    // the buffer.
    if (image.isNull() || !image.save(&buffer, "JPG", 20)) {
        qCWarning(lcServices) << "upload without a picture: nothing sent";
        // The error is delivered from the event loop, so even this early failure reaches the
        // caller after `uploadImage` has returned. Calling the completion directly would run it
        // inside the caller's own call. With `this` as context, the timer's lambda runs in this
        // object's thread.
        QTimer::singleShot(0, this, [completion] {
            plat::HttpError error;
            error.code = plat::HttpError::FileDoesNotExist;
            error.domain = plat::HttpError::TransportDomain;
            error.description = QStringLiteral("no picture");
            if (completion)
                completion(QVariant(), error);
        });
        return;
    }
    // The command's fields go into the form first, then the picture is added as the part
    // `fileupload`.
    plat::MultipartForm form = multipartForm(terminalCommand(commandtype));
    form.addFile(QStringLiteral("fileupload"), fileName, QStringLiteral("image/jpg"), jpeg);
    plat::HttpRequestOptions options;
    // The options are made anew for each upload, so this reply operation is set for this request
    // and not for the plain commands.
    options.operation = std::make_shared<UploadReplyOperation>();
    postMultipartJSON(terminalPath(), form, successOf(completion), failureOf(completion), options);
}

void ZuruVidaru::upname(const QString& nickname, Completion completion)
{
    postCommand(terminalCommand(QStringLiteral("modifyNickname"), {{QStringLiteral("nickname"), nickname}}),
                std::move(completion));
}

void ZuruVidaru::bohao(const QString& tel, Completion completion)
{
    postCommand(terminalCommand(QStringLiteral("teacher_p2p_dial"), {{QStringLiteral("tel"), tel}}),
                std::move(completion));
}

void ZuruVidaru::sendmessage(const QString& content, int dynamicId, Completion completion)
{
    // Form fields are texts, so the id is written in decimal: 42 goes out as "42".
    postCommand(terminalCommand(QStringLiteral("addDynamicComment"),
                                {{QStringLiteral("dynamic_id"), QString::number(dynamicId)},
                                 {QStringLiteral("content"), content},
                                 {QStringLiteral("sendorigin"), QStringLiteral("a03")}}),
                std::move(completion));
}
