#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>

// What one publish carries: the topic the facade built and the packed
// message.
struct SorelRequest {
    QString topic;
    QByteArray data;
    QVariantList uploadList; // never set
    quint16 seqid = 0;       // never set
};
