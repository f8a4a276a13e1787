#pragma once

#include "services/IMClientIndividualInfoModel.h"
#include "services/ServiceHttpClient.h"

#include <QImage>
#include <QString>

#include <optional>

// The account client: password change and reset, verification codes, the
// profile, head-image and background uploads, the nickname, dialling and
// feed comments, all commands of the terminal interface. Each operation
// returns at once; its completion runs once on the main thread with the
// reply (success) or the error (failure). Arguments go out as given.
class ZuruVidaru : public ServiceHttpClient {
    Q_OBJECT
public:
    using InfoCompletion = std::function<void(const std::optional<IMClientIndividualInfoModel>& model,
                                              const std::optional<plat::HttpError>& error)>;

    static ZuruVidaru& sharedClient();

    // Both passwords go DES-encoded.
    void resetpassword(const QString& oldPassword, const QString& newPassword, Completion completion);
    void getDentify(const QString& username, const QString& userType, Completion completion);
    // The new password goes DES-encoded, the verification code as it is.
    void send_pwd(const QString& dentify, const QString& username, const QString& userType, const QString& newPassword,
                  Completion completion);
    // The completion runs only for a reply that reads as the model (it needs
    // `result`), or with the error of a failed request.
    void getIndividualInfo(const QString& userId, InfoCompletion completion);
    // The head image and the feed background, as JPEG; the reply's JSON, or
    // an error also for a reply that is empty or not JSON.
    void uplogo(const QImage& image, Completion completion);
    void upback(const QImage& image, Completion completion);
    void upname(const QString& nickname, Completion completion);
    void bohao(const QString& tel, Completion completion);
    void sendmessage(const QString& content, int dynamicId, Completion completion);

private:
    ZuruVidaru();

    void postCommand(const plat::FormFields& fields, Completion completion);
    void uploadImage(const QString& commandtype, const QImage& image, const QString& fileName, Completion completion);
};
