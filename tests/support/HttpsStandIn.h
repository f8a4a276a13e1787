#pragma once

#include "tests/support/HttpStandIn.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace testsupport {

// A throwaway certificate authority, made when constructed (an EC P-256 key,
// valid for a day), that issues server certificates for 127.0.0.1. Its
// certificate is what a test tells the client to trust; one the client was
// not told of stands for an authority nobody trusts.
// The name a server certificate names besides 127.0.0.1: an address with it
// is not loopback, so it goes through the environment's proxy, which a test
// points at a ConnectProxy that tunnels to the stand-in.
inline constexpr char kProxiedHostName[] = "origin.proxied.test";

class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const QString& name);
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // Writes the authority's certificate (PEM) to `path`.
    bool writeCertificate(const QString& path) const;

    // A new key and its certificate for the address 127.0.0.1, both PEM.
    struct Issued {
        QByteArray certificate;
        QByteArray key;
    };
    Issued issueForLoopback() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// An HttpStandIn reached over TLS: a loopback port on a free port that
// speaks TLS with a certificate for 127.0.0.1 issued by `authority` and hands
// each connection's plain bytes to the stand-in behind it, which answers and
// records requests as always (script it through server()).
class HttpsStandIn {
public:
    explicit HttpsStandIn(const TestCertificateAuthority& authority);
    ~HttpsStandIn();
    HttpsStandIn(const HttpsStandIn&) = delete;
    HttpsStandIn& operator=(const HttpsStandIn&) = delete;

    HttpStandIn& server();
    quint16 port() const;
    QString baseUrl() const; // "https://127.0.0.1:PORT/"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace testsupport
