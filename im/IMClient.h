#pragma once

#include "services/ChatDetailInfo.h"
#include "services/IMClientGroupListModel.h"
#include "services/Imagelist.h"
#include "services/ServiceHttpClient.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace plat {
class WebSocket;
}

// The chat side's HTTP client: it keeps the access token of the favourites
// requests, fetches the banner pictures of the conversation list from the
// content server and the chat groups with their members from the terminal
// server, and holds the web-socket chat (its rows, uploads, clips and group
// calls on the chat server). Main thread only; completions run on the main
// thread.
class IMClient : public ServiceHttpClient {
    Q_OBJECT
public:
    // The list, or the error of a failed request.
    using ImagelistBlock =
        std::function<void(const std::optional<Imagelist>& list, const std::optional<plat::HttpError>& error)>;
    // The group list; the second value is always empty.
    using GroupListBlock = std::function<void(const std::optional<IMClientGroupListModel>& model, const QVariant&)>;

    // Made on first use; making it gives the picker state its three empty
    // message lists.
    static IMClient& sharedClient();

    // The access token of the favourites requests, kept in memory only; set
    // by the login page at every successful login.
    QString imtoken() const { return imtoken_; }
    void setImtoken(const QString& token) { imtoken_ = token; }

    // The banner: page 0 with 5 pictures of the chat topic. A reply that is
    // no picture list calls nothing.
    void getimagelist(ImagelistBlock completion);

    // All chat groups of the user with their members (nothing when the reply
    // does not map). A failed request gives no list and, as the second
    // argument, the error's description; a reply never gives one.
    void getGroupListWithCompletion(GroupListBlock completion);

    // ---- The web-socket chat (IMChatDetail_2 rows) -----------------------
    // Every completion (ServiceHttpClient::Completion for replies) runs once,
    // on the main thread.
    using PathCompletion = std::function<void(const QString& path, const std::optional<plat::HttpError>& error)>;

    // Stores the row for the signed-in user and sends it as a JSON frame on
    // the chat's web socket (nowhere while the socket is not open).
    void sendMsg(const ChatDetailInfo& info);
    // The frame of a row: {"action": "send", content, usertype, msg_type,
    // "name": the sender's chat id, content_type, "to": {"type": "group" or
    // "person", "id", "name": ""}}, pretty-printed.
    static QString frameOfMsg(const ChatDetailInfo& info, const QString& ownChatId);
    // The chat's web socket. Nothing in the app opens it: its sign-in does
    // nothing and its reconnect has no caller.
    plat::WebSocket& webSocket();
    void loginWebSocket() {}
    void reconnect(const QUrl& address);

    // Uploads to "/attachment/upload" of the chat server, as the file part
    // "file": a picture as "pic.jpg" (JPEG, quality 0.2), a voice clip as
    // "audio.spx" (read off the main thread). The reply's "url" is where it went.
    void uploadPicture(const QImage& image, Completion completion);
    void uploadAudio(const QString& filePath, Completion completion);
    // The downloaded clip of an address in the temporary folder (by its last
    // path component), when it is there and not empty; else a null text.
    QString checkSPXFile(const QString& address) const;
    // That file at once when it is there; otherwise it is downloaded there.
    void downloadSPX(const QString& address, PathCompletion completion);
    // Quitting ("group/quitegrouplimit") and dissolving ("group/dissolvelimit")
    // a group; the reply holds `code` and `value`. Without a chat token
    // nothing is sent and nothing answers.
    void exitgroup(const QString& userId, const QString& groupId, Completion completion);
    void deletegroup(const QString& userId, const QString& groupId, Completion completion);

private:
    IMClient();
    QString imtoken_;
    QPointer<plat::WebSocket> webSocket_;
};
