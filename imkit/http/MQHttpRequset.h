#pragma once

#include "platform/net/FormFields.h"
#include "platform/net/HttpTask.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

// One request of the kit's HTTP API, kept from its first attempt to its end
// (a reply, the last failed attempt, or a cancel). The record doubles as the
// token by which the facade cancels it. After its first attempt it is
// changed only on the facade's send-file queue.
class MQHttpRequset {
public:
    using Completion = std::function<bool(const QVariant& reply)>; // nothing: every attempt failed
    using Progress = std::function<void(float fraction)>;

    std::atomic<bool> cancelled{false};
    bool upload = false;   // progress of the upload, else of the download
    bool download = false; // a GET whose body goes to `filename`
    int retryCount = 0;    // attempts completed
    int maxRetryCount = 3; // -1: no limit
    QString url;
    Progress progressBlock;
    Completion completionBlock;
    plat::FormFields postData;
    QByteArray fileToUpload;       // a multipart upload when not null
    QString filename;              // the file part's name, or the download's local path
    plat::HttpTaskPtr realManager; // the transfer of the current attempt

    // Stops the current attempt; the record ends without calling its
    // completion.
    void cancel();
    void dispose();
};

using MQHttpRequsetPtr = std::shared_ptr<MQHttpRequset>;
