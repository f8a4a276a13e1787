/*
 * Keeps one GET under way at a time: a new download or the destructor cancels the running task,
 * and a success stores the body before it calls the delegate.
 */
#include "app/shell/MCLHttpRequest.h"

#include "app/base/AppLog.h"

#include "platform/net/HttpClient.h"

#include <QPointer>

MCLHttpRequest::MCLHttpRequest(QObject* parent) : QObject(parent), client_(std::make_unique<plat::HttpClient>()) {}

MCLHttpRequest::~MCLHttpRequest()
{
    if (task_)
        task_->cancel();
}

void MCLHttpRequest::downloadFromUrl(const QString& url)
{
    httpUrl = url;
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    QPointer<MCLHttpRequest> self(this);
    task_ = client_->get(
        httpUrl, {},
        [self](const plat::HttpResponse& response, const QVariant&) {
            if (!self)
                return;
            self->task_.reset();
            self->downloadData = response.body;
            if (self->delegate)
                self->delegate->downloadSucess(self);
        },
        [self](const plat::HttpResponse&, const plat::HttpError& error) {
            // Returns before the reset below, because after a cancel task_ may already hold the
            // download that replaced this one.
            if (error.isCancelled())
                return;
            qCInfo(lcApp, "请求失败,网络有问题或网址错误");
            if (self)
                self->task_.reset();
        });
}
