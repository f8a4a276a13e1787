#pragma once

#include "services/IMClientGroupListModel.h"
#include "services/Imagelist.h"
#include "services/ServiceHttpClient.h"

#include <QString>

#include <functional>
#include <optional>

// The chat side's HTTP client: it keeps the access token of the favourites
// requests, fetches the banner pictures of the conversation list from the
// content server and the chat groups with their members from the terminal
// server. Main thread only; completions run on the main thread.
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
    // does not map). A failed request calls nothing.
    void getGroupListWithCompletion(GroupListBlock completion);

private:
    IMClient();
    QString imtoken_;
};
