#pragma once

#include <QString>

// Stand-in of the chat HTTP client, with only what the login page and the
// favourites requests use; the chat subsystem replaces it.
class IMClient {
public:
    // Made on first use; making it gives the picker state its three empty
    // message lists.
    static IMClient& sharedClient();

    // The access token of the favourites requests, kept in memory only.
    QString imtoken() const { return imtoken_; }
    void setImtoken(const QString& token) { imtoken_ = token; }

private:
    IMClient();
    QString imtoken_;
};
