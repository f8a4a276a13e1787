#pragma once

#include "platform/net/HttpTask.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace plat {
class HttpClient;
}

class MCLHttpRequest;

class MCLHttpRequestDelegate {
public:
    virtual ~MCLHttpRequestDelegate() = default;
    virtual void downloadSucess(MCLHttpRequest* request) = 0;
    virtual void downloadFail(MCLHttpRequest*) {}
};

// Downloads one address into memory with a plain GET; at most one download
// runs, a new one cancels the one under way. A failure is only logged.
class MCLHttpRequest : public QObject {
    Q_OBJECT
public:
    explicit MCLHttpRequest(QObject* parent = nullptr);
    ~MCLHttpRequest() override;

    QString httpUrl;
    QByteArray downloadData;
    // Not owned; it must outlive the request or clear itself.
    MCLHttpRequestDelegate* delegate = nullptr;

    void downloadFromUrl(const QString& url);

private:
    std::unique_ptr<plat::HttpClient> client_;
    plat::HttpTaskPtr task_;
};
