#include "tests/support/HttpsStandIn.h"

#include "tests/support/SocketWrites.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <QFile>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

KeyPtr newKey()
{
    return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// `value` is in OpenSSL's configuration syntax, where a leading "critical," marks the extension
// critical. The "hash" and "keyid" values are computed from the certificates in the context, so
// the subject's public key must be set before this is called. X509_add_ext stores a copy, which is
// why the extension is freed here either way.
bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate of `key` named `commonName`, signed by `issuer` with
// `issuerKey`, or by itself when there is no issuer. Null when that failed.
CertificatePtr makeCertificate(EVP_PKEY* key, const QString& commonName, X509* issuer, EVP_PKEY* issuerKey)
{
    CertificatePtr certificate(X509_new(), &X509_free);
    X509* c = certificate.get();
    quint32 serial = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof(serial));
    const QByteArray name = commonName.toUtf8();
    // Without an issuer the certificate is its own signer, so its subject name has to be filled in
    // before the issuer name is copied from it below.
    X509* signer = issuer ? issuer : c;
    // Version 2 means X.509 v3, since the field counts from zero; extensions need v3. Halving the
    // random number and adding one keeps the serial above zero: 0 gives 1, 7 gives 4. The validity
    // starts an hour back, which tolerates a slightly different clock, and ends 24 hours from now.
    bool ok = X509_set_version(c, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(c), long(serial >> 1) + 1) == 1
              && X509_gmtime_adj(X509_getm_notBefore(c), -3600) && X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600)
              && X509_set_pubkey(c, key) == 1
              && X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_UTF8,
                                            reinterpret_cast<const unsigned char*>(name.constData()), -1, -1, 0)
                     == 1
              && X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1
              && addExtension(c, signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        // "keyid:always" fails unless the issuer carries a subject key identifier; the authority
        // has one from the "hash" extension above. The alternative name lists both the address and
        // the proxied host name, as clients check the host they asked for against these entries.
        ok = ok && addExtension(c, signer, NID_authority_key_identifier, "keyid:always")
             && addExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE")
             && addExtension(c, signer, NID_key_usage, "critical,digitalSignature")
             && addExtension(c, signer, NID_ext_key_usage, "serverAuth")
             && addExtension(c, signer, NID_subject_alt_name,
                             ("IP:127.0.0.1,DNS:" + QByteArray(kProxiedHostName)).constData());
    } else {
        ok = ok && addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE")
             && addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's length, hence the test for more than zero.
    ok = ok && X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0;
    if (!ok)
        certificate.reset();
    return certificate;
}

// Runs `write` on a memory BIO and returns what it wrote, or nothing when it failed. The BIO owns
// the bytes behind `data`, so they are copied out before it is freed.
QByteArray pemOf(const std::function<int(BIO*)>& write)
{
    BioPtr bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || write(bio.get()) != 1)
        return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

// Waits until `fd` is ready for `events`; false on a time-out of `ms` or
// when `stopping` is set.
bool waitFor(int fd, short events, const std::atomic<bool>& stopping, int ms = 10000)
{
    // Polls in slices of 20 ms so that a stop is noticed soon; the default of 10000 ms makes 500
    // slices. A hang-up or socket error also counts as ready, and the caller's next call on the
    // socket then reports it.
    for (int waited = 0; waited < ms && !stopping; waited += 20) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready != 0)
            return ready > 0;
    }
    return false;
}

// Goes on with an SSL call that asked to wait; false when it failed for good.
bool waitForTls(SSL* ssl, int fd, int result, const std::atomic<bool>& stopping)
{
    // The direction comes from OpenSSL, not from the call that was made: a handshake step or a
    // read may need to write first, and the other way round.
    switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ:
        return waitFor(fd, POLLIN, stopping);
    case SSL_ERROR_WANT_WRITE:
        return waitFor(fd, POLLOUT, stopping);
    default:
        return false;
    }
}

bool tlsWriteAll(SSL* ssl, int fd, const char* data, int size, const std::atomic<bool>& stopping)
{
    // OpenSSL wants an unfinished write repeated with the same bytes, so `data` and `size` move on
    // only after a success.
    while (size > 0) {
        const int written = SSL_write(ssl, data, size);
        if (written > 0) {
            data += written;
            size -= written;
        } else if (!waitForTls(ssl, fd, written, stopping)) {
            return false;
        }
    }
    return true;
}

} // namespace

struct TestCertificateAuthority::Impl {
    KeyPtr key = newKey();
    // Stays null when the key or the certificate could not be made; writing and issuing then fail
    // instead of crashing.
    CertificatePtr certificate{nullptr, &X509_free};
};

TestCertificateAuthority::TestCertificateAuthority(const QString& name) : d(std::make_unique<Impl>())
{
    if (d->key)
        d->certificate = makeCertificate(d->key.get(), name, nullptr, nullptr);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

bool TestCertificateAuthority::writeCertificate(const QString& path) const
{
    if (!d->certificate)
        return false;
    const QByteArray pem = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, d->certificate.get()); });
    QFile file(path);
    // QFile buffers, so a full count from write() doesn't yet prove the bytes reached the file;
    // flush() brings a late error to light.
    return !pem.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(pem) == pem.size() && file.flush();
}

// Each call makes a new key and a certificate signed by the authority, both returned as PEM, the
// key unencrypted. On failure the fields are empty, which useIdentity() turns into a failure of
// its own.
TestCertificateAuthority::Issued TestCertificateAuthority::issueForLoopback() const
{
    KeyPtr key = newKey();
    if (!key || !d->certificate)
        return {};
    CertificatePtr certificate =
        makeCertificate(key.get(), QStringLiteral("127.0.0.1"), d->certificate.get(), d->key.get());
    if (!certificate)
        return {};
    return {pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate.get()); }), pemOf([&](BIO* bio) {
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            })};
}

struct HttpsStandIn::Impl {
    HttpStandIn plain; // goes last: the connections to it end first
    SSL_CTX* context = nullptr;
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> connections; // under mutex

    bool useIdentity(const TestCertificateAuthority::Issued& issued)
    {
        // Kept in the member even when a later step fails, as the destructor frees it. The context
        // takes its own references to the certificate and key, so the local owners may release
        // theirs. The certificate goes in first: the key is then checked against it.
        context = SSL_CTX_new(TLS_server_method());
        BioPtr certificateBio(BIO_new_mem_buf(issued.certificate.constData(), int(issued.certificate.size())),
                              &BIO_free);
        BioPtr keyBio(BIO_new_mem_buf(issued.key.constData(), int(issued.key.size())), &BIO_free);
        CertificatePtr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr), &X509_free);
        KeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
        return context && certificate && key && SSL_CTX_use_certificate(context, certificate.get()) == 1
               && SSL_CTX_use_PrivateKey(context, key.get()) == 1;
    }

    bool listen()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port asks the system for a free one, and getsockname() reads back which it
        // chose. On failure `port` stays 0 and an opened socket is left for the destructor to
        // close.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::listen(listener, 64) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port = ntohs(address.sin_port);
        return true;
    }

    void acceptConnections()
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // The listener is a blocking socket, so accept4() is reached only once poll() reports
            // something; the 20 ms limit lets the loop see `stopping`.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            // Client sockets are non-blocking, so TLS calls return and ask to wait, and
            // waitForTls() can give up on a stop.
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                continue;
            std::lock_guard lock(mutex);
            connections.emplace_back([this, client] { relay(client); });
        }
    }

    // One connection: the TLS handshake, then bytes both ways between the
    // client and a connection of its own to the plain stand-in.
    void relay(int client)
    {
        // A client gone while its answer is written must not end the
        // process: the write fails instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        SSL* ssl = SSL_new(context);
        SSL_set_fd(ssl, client);
        int backend = -1;
        bool open = false;
        for (;;) {
            const int result = SSL_accept(ssl);
            if (result == 1) {
                open = true;
                break;
            }
            if (!waitForTls(ssl, client, result, stopping))
                break;
        }
        // The plain server is connected to only after a finished handshake, so a client that
        // rejects the certificate leaves no request there.
        if (open) {
            backend = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(plain.port());
            open = backend >= 0 && ::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        }
        char buffer[16384];
        while (open && !stopping) {
            pollfd p[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            // Bytes OpenSSL has already decrypted are invisible to poll(), so with some pending
            // the poll doesn't wait and the read goes ahead; otherwise they could sit until the
            // client sent more.
            const bool pending = SSL_pending(ssl) > 0;
            if (::poll(p, 2, pending ? 0 : 20) < 0)
                break;
            if (pending || p[0].revents) {
                const int read = SSL_read(ssl, buffer, sizeof(buffer));
                if (read > 0)
                    open = sendAll(backend, buffer, size_t(read));
                else
                    open = SSL_get_error(ssl, read) == SSL_ERROR_WANT_READ
                           || SSL_get_error(ssl, read) == SSL_ERROR_WANT_WRITE;
            }
            if (open && p[1].revents) {
                const ssize_t read = ::recv(backend, buffer, sizeof(buffer), 0);
                // When the plain server closes its side, recv() gives 0 and the relay ends, so a
                // scripted close reaches the client as a close too.
                open = read > 0 && tlsWriteAll(ssl, client, buffer, int(read), stopping);
            }
        }
        // Sends the closing notice without waiting for the client's. SSL_free() leaves the
        // descriptor given to SSL_set_fd() open, so it is closed separately below.
        SSL_shutdown(ssl);
        SSL_free(ssl);
        ERR_clear_error();
        if (backend >= 0)
            ::close(backend);
        ::close(client);
    }
};

HttpsStandIn::HttpsStandIn(const TestCertificateAuthority& authority) : d(std::make_unique<Impl>())
{
    // When either step fails no thread starts and port() stays 0, which is how a caller can tell.
    if (!d->useIdentity(authority.issueForLoopback()) || !d->listen())
        return;
    d->acceptor = std::thread([this] { d->acceptConnections(); });
}

HttpsStandIn::~HttpsStandIn()
{
    d->stopping = true;
    // The acceptor is joined first: it alone adds to `connections`, so afterwards the list can be
    // walked without the mutex.
    if (d->acceptor.joinable())
        d->acceptor.join();
    for (std::thread& connection : d->connections)
        connection.join();
    if (d->listener >= 0)
        ::close(d->listener);
    SSL_CTX_free(d->context);
}

// Replies are scripted and requests looked up here, as the plain server sees them after
// decryption. The reference is good for as long as this object lives.
HttpStandIn& HttpsStandIn::server()
{
    return d->plain;
}

quint16 HttpsStandIn::port() const
{
    return d->port;
}

QString HttpsStandIn::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/").arg(d->port);
}

} // namespace testsupport
