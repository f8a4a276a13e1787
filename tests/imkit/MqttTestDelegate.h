/*
 * Collects what a MosquittoClient reports in lists that a test can poll while callbacks still come
 * in on other threads. Callbacks and accessors take the same mutex, and accessors return by value,
 * so a caller never walks a list that is being appended to. One call gives a consistent view of
 * one list; between two calls a new report may arrive. Apart from the granted QoS, entries are
 * only added, so sizes count reports and duplicates stay visible.
 */
#pragma once

#include "imkit/MosquittoClient.h"
#include "tests/support/AppTest.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <thread>

// Records what a MosquittoClient reports, from whichever thread it comes.
class MqttTestDelegate : public MosquittoClientDelegate {
public:
    struct Received {
        QByteArray payload;
        QString topic;
    };

    void didConnect(int32_t code) override
    {
        std::lock_guard lock(mutex_);
        connects_.append(code);
        // Connects and disconnects also go into this common list, which keeps their order relative
        // to each other: "connect 0" before "disconnect 7" cannot be told from the two separate
        // code lists.
        events_.append(QString("connect %1").arg(code));
    }
    void didDisconnect(int32_t code) override
    {
        std::lock_guard lock(mutex_);
        disconnects_.append(code);
        events_.append(QString("disconnect %1").arg(code));
    }
    void didPublish(uint64_t messageId) override
    {
        std::lock_guard lock(mutex_);
        published_.append(messageId);
    }
    void didReceiveMessage(const QByteArray& payload, const QString& topic) override
    {
        std::lock_guard lock(mutex_);
        // The payload is only lent for the call: keep a deep copy.
        received_.append({QByteArray(payload.constData(), payload.size()), topic});
    }
    void didSubscribe(uint64_t messageId, const QList<int>& grantedQos) override
    {
        std::lock_guard lock(mutex_);
        subscribed_.append(messageId);
        // Replaced, not appended: after two subscriptions only the second one's grants are left,
        // while subscribed_ holds both ids.
        grantedQos_ = grantedQos;
    }
    void didSeeLog(const QString& text) override
    {
        std::lock_guard lock(mutex_);
        logLines_.append(text);
    }

    QList<int> connects() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(connects_);
    }
    QList<int> disconnects() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(disconnects_);
    }
    QStringList events() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(events_);
    }
    QList<uint64_t> published() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(published_);
    }
    QList<Received> received() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(received_);
    }
    QList<uint64_t> subscribed() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(subscribed_);
    }
    QList<int> grantedQos() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(grantedQos_);
    }
    QStringList logLines() const
    {
        std::lock_guard lock(mutex_);
        return testsupport::ownCopy(logLines_);
    }

private:
    // Mutable so that the const accessors can lock it too.
    mutable std::mutex mutex_;
    QList<int> connects_;
    QList<int> disconnects_;
    QStringList events_;
    QList<uint64_t> published_;
    QList<Received> received_;
    QList<uint64_t> subscribed_;
    QList<int> grantedQos_;
    QStringList logLines_;
};
