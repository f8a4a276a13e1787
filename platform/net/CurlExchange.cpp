#include "platform/net/CurlExchange.h"

#include "platform/net/FileWork.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/ReplyBudget.h"
#include "platform/net/ReplyLimits.h"
#include "platform/net/TrustedCertificates.h"
#include "platform/net/UnacknowledgedBytes.h"

#include "platform/dispatch/HandOver.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <mutex>

#include <malloc.h>

namespace plat {

namespace {

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::mutex trustMutex;
// What every transfer trusts when it is not empty: curl's own bundle and the
// authorities added to it (a blob takes the place of curl's bundle file).
QByteArray addedTrust; // under trustMutex

} // namespace

bool trustCertificateAuthoritiesIn(const QString& pemPath)
{
    QByteArray trust;
    if (!pemPath.isEmpty()) {
        QFile added(pemPath);
        if (!added.open(QIODevice::ReadOnly))
            return false;
        const QByteArray pem = added.readAll();
        if (!pem.contains("-----BEGIN CERTIFICATE-----"))
            return false;
        initCurlOnce();
        CURL* probe = curl_easy_init();
        char* bundle = nullptr;
        if (probe && curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
            QFile system(QString::fromLocal8Bit(bundle));
            if (system.open(QIODevice::ReadOnly))
                trust = system.readAll() + '\n';
        }
        curl_easy_cleanup(probe);
        trust += pem;
    }
    std::lock_guard lock(trustMutex);
    addedTrust = trust;
    return true;
}

} // namespace plat

namespace plat::detail {

namespace {

// The most body bytes a transfer took in one turn of a transport's loop
// while another transfer shared its thread (written on a transport's
// thread only).
std::atomic<qint64> mostTurnBytes{0};
// Turns given way to another transfer of the same thread, in the process.
std::atomic<quint64> turnsGivenWay{0};
// Transfers handed to curl by the engines of this thread: a transfer alone
// on its thread never gives way.
thread_local int transfersInCurlHere = 0;

int transportCode(CURLcode code, int lastStatus)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return HttpError::CannotConnectToHost;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpError::CannotFindHost;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpError::TimedOut;
    case CURLE_URL_MALFORMAT:
        return HttpError::BadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A redirect to a scheme other than http(s), or to http from https;
        // otherwise an answer that is no HTTP at all.
        return lastStatus >= 300 && lastStatus < 400 ? HttpError::UnsupportedURL : HttpError::NetworkConnectionLost;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return HttpError::NetworkConnectionLost;
    case CURLE_BAD_CONTENT_ENCODING:
        return HttpError::CannotDecodeRawData;
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpError::ServerCertificateUntrusted;
    default:
        return HttpError::Unknown;
    }
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400 && status != 304;
}

// The hosts reached without the environment's proxy, as curl's NOPROXY
// list: what no_proxy names, and loopback. curl knows "example" and
// ".example" (the host and the hosts below it) but neither "*.example",
// which is taken as ".example", nor "host:port", which sends everything
// direct ("*") when it names this request's host and port, else nothing.
QByteArray directHosts(const QUrl& url)
{
    QByteArray hosts = qgetenv("no_proxy");
    if (hosts.isEmpty())
        hosts = qgetenv("NO_PROXY");
    QList<QByteArray> names;
    for (QByteArray entry : hosts.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry == "*")
            return entry;
        if (entry.startsWith("*."))
            entry = entry.mid(1);
        const qsizetype colon = entry.lastIndexOf(':');
        if (colon > 0 && !entry.endsWith(']') && entry.indexOf(':') == colon) {
            bool isPort = false;
            const int port = entry.mid(colon + 1).toInt(&isPort);
            const QByteArray host = entry.left(colon);
            const QByteArray own = url.host().toLower().toUtf8();
            const bool named = own == host || (host.startsWith('.') && own.endsWith(host));
            if (isPort && named
                && url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80) == port)
                return "*";
            continue;
        }
        if (!entry.isEmpty())
            names.append(entry);
    }
    names << "localhost"
          << "127.0.0.0/8"
          << "::1";
    return names.join(',');
}

// Connections at once to one host (name and port); curl queues the rest
// until one is free, so a screen full of pictures does not open hundreds.
constexpr long kConnectionsPerHost = 6;

// Every transport of the process, for a sign-out.
std::mutex transportsMutex;
QSet<CurlEngine*> transports; // under transportsMutex

void logMultiFailure(const char* call, CURLMcode code)
{
    if (code != CURLM_OK)
        qCWarning(lcPlatform, "%s failed: %s", call, curl_multi_strerror(code));
}

// A body this large, once let go, leaves room in malloc's arenas that they
// keep unless told to give it back.
constexpr qint64 LargeBodyBytes = 1024 * 1024;

// Gives the arenas' free room back to the system after a large body went,
// on a thread of its own (the shared pool may be busy decoding): at most a
// few trims a second, as each one makes the next allocations fault their
// pages in anew.
void giveMemoryBackSoon()
{
    static std::atomic<bool> pending = false;
    static QThreadPool* const trimmer = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        joinAtApplicationTeardown(pool);
        return pool;
    }();
    if (pending.exchange(true))
        return;
    startOnPool(*trimmer, [] {
        malloc_trim(0);
        QThread::msleep(250);
        pending = false;
    });
}

} // namespace

CountedBody::Held::~Held()
{
    bytes = QByteArray();
    ReplyBudget::release(counted);
    if (counted >= LargeBodyBytes)
        giveMemoryBackSoon();
}

QByteArray appUserAgent()
{
    // The system's name is read from files: once.
    static const QString system = QSysInfo::prettyProductName();
    const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("vari_zidu")
                                                                      : QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("1.0")
                                                                             : QCoreApplication::applicationVersion();
    return QStringLiteral("%1/%2 (%3; Qt %4)").arg(app, version, system, qVersion()).toUtf8();
}

struct CurlEngine::Watch {
    QSocketNotifier* read;
    QSocketNotifier* write;
};

CurlEngine::CurlEngine()
{
    timer_.setParent(this); // moves with it to the transport's thread
    initCurlOnce();
    multi_ = curl_multi_init();
    // Used on this thread only, so it needs no lock.
    cookies_ = curl_share_init();
    curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    // Transfers queue here per host (CurlEngine::add), so curl holds at most
    // that many of a host at once; its own limit is only a backstop, as
    // curl wakes one queued transfer when one ends and none when one is
    // removed, so cancelled transfers would leave their places empty.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, 2 * kConnectionsPerHost);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlEngine::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlEngine::onTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    {
        std::lock_guard lock(transportsMutex);
        transports.insert(this);
    }
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlEngine::~CurlEngine()
{
    {
        std::lock_guard lock(transportsMutex);
        transports.remove(this);
    }
    const QSet<CurlExchange*> running = std::exchange(running_, {});
    waiting_.clear();
    for (CurlExchange* transfer : running) {
        if (transfer->inCurl_) {
            logMultiFailure("curl_multi_remove_handle", curl_multi_remove_handle(multi_, transfer->easy_));
            --transfersInCurlHere;
        }
        transfer->inCurl_ = false;
        transfer->attached_ = false;
    }
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
    logMultiFailure("curl_multi_cleanup", curl_multi_cleanup(multi_));
    // Transfers may outlive their transport: they let go of its cookies.
    for (CurlExchange* transfer : std::as_const(sharers_)) {
        curl_easy_setopt(transfer->easy_, CURLOPT_SHARE, nullptr);
        transfer->sharing_ = false;
    }
    curl_share_cleanup(cookies_);
    for (Watch* watch : std::as_const(watches_))
        delete watch; // the notifiers are children of this object
}

void CurlEngine::clearAllCookies()
{
    std::lock_guard lock(transportsMutex);
    for (CurlEngine* engine : std::as_const(transports)) {
        // On the transport's thread, in order with the transfers.
        QMetaObject::invokeMethod(
            engine, [engine] { engine->clearCookies(); }, Qt::QueuedConnection);
    }
}

QThread* CurlEngine::transportThread(TransportUse use)
{
    static std::mutex mutex;
    const auto made = [](const QString& name) {
        auto* thread = new QThread;
        thread->setObjectName(name);
        return thread;
    };
    static QThread* const requests = made(QStringLiteral("net transport"));
    static QThread* const downloads = made(QStringLiteral("net downloads"));
    QThread* const thread = use == TransportUse::Downloads ? downloads : requests;
    std::lock_guard lock(mutex);
    if (!thread->isRunning()) {
        // Its transfers must not run on while the application tears down.
        joinAtApplicationTeardown(thread);
        thread->start();
    }
    return thread;
}

QList<QByteArray> CurlEngine::cookieLines() const
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
    curl_slist* list = nullptr;
    curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list);
    QList<QByteArray> lines;
    for (curl_slist* item = list; item; item = item->next)
        lines.append(QByteArray(item->data));
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    return lines;
}

void CurlEngine::replaceCookies(const QList<QByteArray>& lines)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    for (const QByteArray& line : lines)
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.constData());
    curl_easy_cleanup(easy);
}

void CurlEngine::forgetCookies(const QSet<QByteArray>& names, const QString& host, const QList<QByteArray>& before)
{
    const QByteArray own = host.toLower().toUtf8();
    // A line of the host (or a domain above it) whose cookie has one of
    // the names.
    const auto named = [&](const QByteArray& line) {
        const QList<QByteArray> fields = line.split('\t');
        QByteArray domain = fields.value(0).toLower();
        if (domain.startsWith("#httponly_"))
            domain = domain.mid(10);
        while (domain.startsWith('.'))
            domain = domain.mid(1);
        const bool ofHost = own == domain || own.endsWith('.' + domain);
        return fields.size() >= 7 && ofHost && names.contains(fields[5]);
    };
    const QList<QByteArray> lines = cookieLines();
    QList<QByteArray> kept;
    for (const QByteArray& line : lines) {
        if (!named(line))
            kept.append(line);
    }
    // What the list held of those names before the answer came is the
    // session's that holds them now: it stays as it was.
    for (const QByteArray& line : before) {
        if (named(line))
            kept.append(line);
    }
    if (kept != lines)
        replaceCookies(kept);
}

void CurlEngine::trimCookies()
{
    const QList<QByteArray> lines = cookieLines(); // curl's Netscape lines, a host's newest last
    // Kept from the newest back: at most so many of a host, and in all.
    QList<QByteArray> kept;
    QHash<QByteArray, int> ofHost;
    for (auto it = lines.crbegin(); it != lines.crend() && kept.size() < MostCookies; ++it) {
        const QList<QByteArray> fields = it->split('\t');
        if (fields.size() < 7 || fields[5].size() + fields[6].size() > MostCookieBytes)
            continue;
        QByteArray host = fields[0];
        if (host.startsWith("#HttpOnly_"))
            host = host.mid(10);
        while (host.startsWith('.'))
            host = host.mid(1);
        if (++ofHost[host.toLower()] <= MostCookiesPerHost)
            kept.prepend(*it);
    }
    if (kept.size() != lines.size())
        replaceCookies(kept);
}

void CurlEngine::clearCookies()
{
    replaceCookies({});
    // An answer still on its way belongs to the session that ended: what
    // it sets from now on is not kept either.
    for (CurlExchange* transfer : std::as_const(running_))
        transfer->cookiesCleared_ = true;
}

QString CurlEngine::hostOf(const QUrl& url)
{
    return url.scheme().toLower() + QLatin1String("://") + url.host().toLower() + QLatin1Char(':')
           + QString::number(
               url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80));
}

void CurlEngine::add(CurlExchange* transfer)
{
    running_.insert(transfer);
    transfer->attached_ = true;
    const QString host = hostOf(transfer->request_.url);
    if (active_.value(host) < kConnectionsPerHost)
        hand(transfer, host);
    else
        waiting_[host].append(transfer);
}

void CurlEngine::hand(CurlExchange* transfer, const QString& host)
{
    if (const CURLMcode code = curl_multi_add_handle(multi_, transfer->easy_); code != CURLM_OK) {
        logMultiFailure("curl_multi_add_handle", code);
        running_.remove(transfer);
        transfer->attached_ = false;
        transfer->error_ = HttpError::transport(HttpError::Unknown, transfer->request_.url,
                                                QString::fromUtf8(curl_multi_strerror(code)));
        QMetaObject::invokeMethod(
            transfer, [transfer] { transfer->finish(); }, Qt::QueuedConnection);
        return;
    }
    ++active_[host];
    ++transfersInCurlHere;
    transfer->inCurl_ = true;
    transfer->countedHost_ = host;
    if (!waiting_.value(host).isEmpty())
        hostMoved(host); // its queue moves on
}

void CurlEngine::redirected(CurlExchange* transfer, const QString& host)
{
    const QString from = std::exchange(transfer->countedHost_, host);
    ++active_[host];
    if (--active_[from] <= 0)
        active_.remove(from);
    // Its place at the host it left goes to that host's next transfer, once
    // curl has returned.
    QMetaObject::invokeMethod(
        this, [this, from] { admit(from); }, Qt::QueuedConnection);
}

void CurlEngine::hostMoved(const QString& host)
{
    hostMovedAt_[host] = std::chrono::steady_clock::now();
}

bool CurlEngine::hostMovedWithin(const QString& host, int ms) const
{
    const auto at = hostMovedAt_.constFind(host);
    return at != hostMovedAt_.constEnd() && std::chrono::steady_clock::now() - *at < std::chrono::milliseconds(ms);
}

CurlExchange* CurlEngine::takeNext(QList<CurlExchange*>& waiting, const QString& host) const
{
    const auto shown = [](const CurlExchange* transfer) {
        return !transfer->request_.shownNow || transfer->request_.shownNow->load(std::memory_order_relaxed);
    };
    const bool anyShown = std::any_of(waiting.cbegin(), waiting.cend(), shown);
    QHash<QString, int> under; // the host's transfers in curl, by requester
    for (const CurlExchange* transfer : running_)
        if (transfer->inCurl_ && transfer->countedHost_ == host)
            ++under[transfer->request_.requester];
    qsizetype chosen = -1;
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        if (anyShown && !shown(waiting[i]))
            continue;
        if (chosen < 0
            || under.value(waiting[i]->request_.requester) < under.value(waiting[chosen]->request_.requester))
            chosen = i;
    }
    return waiting.takeAt(chosen);
}

void CurlEngine::admit(const QString& host)
{
    auto it = waiting_.find(host);
    while (it != waiting_.end() && !it->isEmpty() && active_.value(host) < kConnectionsPerHost) {
        CurlExchange* next = takeNext(*it, host);
        hand(next, host);
        it = waiting_.find(host);
    }
    if (it != waiting_.end() && it->isEmpty())
        waiting_.erase(it);
}

void CurlEngine::remove(CurlExchange* transfer)
{
    if (!running_.remove(transfer))
        return;
    transfer->attached_ = false;
    if (!std::exchange(transfer->inCurl_, false)) {
        const QString host = hostOf(transfer->request_.url);
        // Still waiting for its turn: curl never saw it.
        if (auto it = waiting_.find(host); it != waiting_.end()) {
            it->removeOne(transfer);
            if (it->isEmpty())
                waiting_.erase(it);
        }
        return;
    }
    logMultiFailure("curl_multi_remove_handle", curl_multi_remove_handle(multi_, transfer->easy_));
    --transfersInCurlHere;
    // Counted against the host it talks to, after any redirect.
    const QString host = transfer->countedHost_;
    if (--active_[host] <= 0)
        active_.remove(host);
    // Its place goes to the host's next transfer.
    admit(host);
}

void CurlEngine::act(curl_socket_t socket, int events)
{
    int running = 0;
    actStarted_ = std::chrono::steady_clock::now();
    ++turn_;
    ++depth_;
    logMultiFailure("curl_multi_socket_action", curl_multi_socket_action(multi_, socket, events, &running));
    --depth_;
    collectFinished();
}

void CurlEngine::collectFinished()
{
    // Read out first: removing a handle ends the messages' lifetime.
    QList<QPair<CURL*, CURLcode>> done;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE)
            done.append({message->easy_handle, message->data.result});
    }
    for (const auto& [easy, code] : done) {
        CurlExchange* transfer = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
        if (!transfer || !running_.contains(transfer))
            continue;
        remove(transfer);
        const bool setCookies = transfer->setCookies_;
        transfer->finished(code);
        if (setCookies)
            trimCookies();
    }
}

int CurlEngine::onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watchp)
{
    auto* multi = static_cast<CurlEngine*>(self);
    auto* watch = static_cast<Watch*>(watchp);
    CurlExchange* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    if (transfer && multi->running_.contains(transfer)) {
        if (what != CURL_POLL_REMOVE)
            transfer->socket_ = socket;
        else if (transfer->socket_ == socket)
            transfer->socket_ = CURL_SOCKET_BAD;
    }
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            curl_multi_assign(multi->multi_, socket, nullptr);
            for (QSocketNotifier* notifier : {watch->read, watch->write})
                notifier->setEnabled(false);
            // Kept for the socket's return: a transfer that yields its turn
            // leaves its socket until the next one.
            if (multi->spareWatches_.size() < MostSpareWatches && !multi->spareWatches_.contains(socket)) {
                multi->spareWatches_.insert(socket, watch);
                return 0;
            }
            // Deleted later: this may run inside one of its own signals.
            for (QSocketNotifier* notifier : {watch->read, watch->write})
                notifier->deleteLater();
            multi->watches_.remove(watch);
            delete watch;
        }
        return 0;
    }
    if (!watch) {
        watch = multi->spareWatches_.take(socket);
        if (!watch) {
            watch = new Watch{new QSocketNotifier(qintptr(socket), QSocketNotifier::Read, multi),
                              new QSocketNotifier(qintptr(socket), QSocketNotifier::Write, multi)};
            connect(watch->read, &QSocketNotifier::activated, multi,
                    [multi, socket] { multi->act(socket, CURL_CSELECT_IN); });
            connect(watch->write, &QSocketNotifier::activated, multi,
                    [multi, socket] { multi->act(socket, CURL_CSELECT_OUT); });
            multi->watches_.insert(watch);
        }
        curl_multi_assign(multi->multi_, socket, watch);
    }
    watch->read->setEnabled(what & CURL_POLL_IN);
    watch->write->setEnabled(what & CURL_POLL_OUT);
    return 0;
}

int CurlEngine::onTimer(CURLM*, long timeoutMs, void* self)
{
    auto* multi = static_cast<CurlEngine*>(self);
    if (timeoutMs < 0)
        multi->timer_.stop();
    else
        multi->timer_.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void Countdown::hold()
{
    held_ = std::exchange(armed_, false);
    timer.stop();
}

void Countdown::resume()
{
    if (std::exchange(held_, false))
        start(timer.interval());
}

void Countdown::start(int ms)
{
    armed_ = true;
    timer.start(ms);
    due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

CurlExchange::CurlExchange(std::shared_ptr<CurlEngine> engine, CurlRequest request, std::shared_ptr<TransferLink> link)
    : engine_(std::move(engine))
    , multi_(*engine_)
    , link_(std::move(link))
    , request_(std::move(request))
    , easy_(curl_easy_init())
{
    share_.owner = this;
    share_.giveWay = [this] { fail(overBudgetError()); };
    share_.retry = [this] { retryMemory(false); };
    // A body its sink may hold in memory (a picture, for want of disk) is
    // no screen's answer: it leaves room for theirs.
    share_.background = request_.sinkHoldsMemory != nullptr;
    share_.order = request_.budgetOrder;
    memoryRetry_.setSingleShot(false);
    connect(&memoryRetry_, &QTimer::timeout, this, [this] { retryMemory(true); });
    for (Countdown* countdown : {&idle_, &headDeadline_}) {
        countdown->timer.setSingleShot(true);
        connect(&countdown->timer, &QTimer::timeout, this, [this, countdown] {
            // Silence and the wait for a head count once it has left the
            // queue behind its host's other transfers.
            if (!begun_)
                countdown->restart();
            else if (!peerTookMore())
                fail(HttpError::transport(HttpError::TimedOut, request_.url));
        });
    }
    progressPace_.setSingleShot(true);
    connect(&progressPace_, &QTimer::timeout, this, [this] {
        tellUpload(false);
        tellDownload(false);
    });
    peerWatch_.setSingleShot(false);
    connect(&peerWatch_, &QTimer::timeout, this, [this] { peerTookMore(); });
    deadline_.timer.setSingleShot(true);
    connect(&deadline_.timer, &QTimer::timeout, this, [this] {
        if (tooSlow())
            fail(HttpError::transport(HttpError::TimedOut, request_.url));
        else
            deadline_.restart();
    });
}

CurlExchange::~CurlExchange()
{
    stopped_ = true;
    if (spool_)
        spool_->detach();
    if (source_)
        source_->detach();
    if (attached_) // a transport that went first has let it go already
        multi_.remove(this);
    if (sharing_)
        multi_.sharers_.remove(this);
    dropBody();
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

QUrl CurlExchange::effectiveUrl() const
{
    char* url = nullptr;
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
        return QUrl::fromEncoded(QByteArray(url));
    return request_.url;
}

void CurlExchange::start()
{
    if (multi_.depth_ > 0) {
        // curl takes no new handle while it runs.
        QMetaObject::invokeMethod(
            this, [this] { start(); }, Qt::QueuedConnection);
        return;
    }
    const QString scheme = request_.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        error_ = HttpError::transport(HttpError::UnsupportedURL, request_.url, request_.url.toString());
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
        return;
    }
    for (const auto& [name, value] : request_.headers) {
        // A line break would end the header early and start another one; a
        // NUL would cut it short.
        const auto bad = [](const QByteArray& text) {
            return text.contains('\r') || text.contains('\n') || text.contains('\0');
        };
        if (bad(name) || bad(value)) {
            error_ = HttpError::transport(HttpError::Unknown, request_.url,
                                          QStringLiteral("the request header %1 holds a line break or a NUL")
                                              .arg(QString::fromLatin1(name.simplified().replace('\0', ' '))));
            QMetaObject::invokeMethod(
                this, [this] { finish(); }, Qt::QueuedConnection);
            return;
        }
    }
    CURL* e = easy_;
    curl_easy_setopt(e, CURLOPT_URL, request_.url.toEncoded().constData());
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Removing a transfer whose name lookup still runs leaves the lookup's
    // thread to end alone instead of joining it: a cancel, a pause or a
    // closing screen never waits seconds for a slow resolver.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    // Cookies: kept in memory, one list for the transport's transfers.
    curl_easy_setopt(e, CURLOPT_SHARE, multi_.cookies_);
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    sharing_ = true;
    multi_.sharers_.insert(this);
    // The proxy is the environment's (http_proxy, https_proxy, all_proxy),
    // as for the rest of the app; loopback and the hosts no_proxy names go
    // direct.
    curl_easy_setopt(e, CURLOPT_NOPROXY, directHosts(request_.url).constData());
    // A proxy's answer to CONNECT is the proxy's, not the server's: only
    // the server's head may decide the transfer.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never lowers the protection: from an https start curl
    // follows only https (no connection is made to an http address); a
    // chain that reaches https later is held to it before each request.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlExchange::beforeRequestCallback);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_FUNCTION, &CurlExchange::resolverStartCallback);
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_DATA, this);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &CurlExchange::socketOptionCallback);
    curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, this);
    {
        std::lock_guard lock(trustMutex);
        if (!addedTrust.isEmpty()) {
            curl_blob blob{const_cast<char*>(addedTrust.constData()), size_t(addedTrust.size()), CURL_BLOB_COPY};
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    // A User-Agent among the request's headers takes its place.
    curl_easy_setopt(e, CURLOPT_USERAGENT, appUserAgent().constData());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(request_.maxRedirects));
    if (request_.decode) {
        // Decoded here rather than by curl, which takes a compressed body cut
        // short by the connection's close for a whole one.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
        curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    }
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlExchange::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlExchange::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlExchange::progressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    const auto wake = [this] {
        // On a file worker, under its lock: this exchange is still there.
        QMetaObject::invokeMethod(
            this, [this] { fileMoved(); }, Qt::QueuedConnection);
    };
    if (request_.maxBodyBytes < 0) {
        spool_ = std::make_shared<BodySpool>(
            [link = link_](const char* data, qsizetype size) {
                bool failed = false;
                return link->body(data, size, &failed);
            },
            qsizetype(request_.streamBufferBytes));
        spool_->setWake(wake);
        if (request_.fileBody)
            curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(FileReadBytes));
    }
    if (request_.verb == "POST" && !request_.pieces.isEmpty()) {
        source_ = std::make_shared<BodySource>(request_.pieces, request_.watchFor);
        source_->setWake(wake);
        source_->start();
        // Read as it goes out: a large file is never held in memory.
        curl_off_t size = 0;
        for (const MultipartForm::Piece& piece : request_.pieces)
            size += piece.filePath.isEmpty() ? piece.bytes.size() : piece.fileSize;
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlExchange::readCallback);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &CurlExchange::seekCallback);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
        curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, long(UploadBufferBytes));
    } else if (request_.verb == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request_.body.constData());
    }
    for (const auto& [name, value] : request_.headers)
        headerList_ = curl_slist_append(headerList_, (name + ": " + value).constData());
    headerList_ = curl_slist_append(headerList_, "Expect:"); // the body goes out at once, as before
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);
    // Both time-outs are timers of this loop, to the millisecond: curl's
    // low-speed limit counts whole seconds and averages the speed over
    // several of them, so a reply that went silent would be given up on
    // seconds late.
    if (request_.idleMs > 0)
        idle_.start(request_.idleMs);
    if (request_.deadlineMs > 0)
        deadline_.start(request_.deadlineMs);
    if (const int head = request_.headDeadlineMs < 0 ? ReplyLimits::requestDeadlineMs() : request_.headDeadlineMs;
        head > 0)
        headDeadline_.start(head);
    multi_.add(this);
}

void CurlExchange::abort()
{
    stopped_ = true;
    ended_ = true;
    if (spool_)
        spool_->detach();
    if (source_)
        source_->detach();
    idle_.stop();
    deadline_.stop();
    headDeadline_.stop();
    peerWatch_.stop();
    if (link_->exchange == this)
        link_->exchange = nullptr;
    deleteLater(); // from the event loop, where curl lets go of it
}

void CurlExchange::fail(const HttpError& error)
{
    if (stopped_)
        return;
    error_ = error;
    stopped_ = true;
    dropBody(); // a failed transfer hands on no body
    idle_.stop();
    deadline_.stop();
    headDeadline_.stop();
    peerWatch_.stop();
    if (multi_.depth_ == 0 && attached_) {
        multi_.remove(this);
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    }
}

void CurlExchange::finished(CURLcode code)
{
    // The last figures, held back by the pace of the calls, go before the end.
    progressPace_.stop();
    tellUpload(true);
    tellDownload(true);
    idle_.stop();
    deadline_.stop();
    headDeadline_.stop();
    peerWatch_.stop();
    if (!error_ && writeFailed_)
        error_ = HttpError::transport(HttpError::CannotWriteToFile, request_.url);
    if (!error_ && code == CURLE_OUT_OF_MEMORY && !headDone_) {
        // What curl says of a header line longer than it takes.
        error_ =
            HttpError::replyTooLarge(QStringLiteral("a header line longer than the transport takes"), request_.url);
    }
    const auto cut = [](const std::unique_ptr<BodyInflater>& inflater) {
        return inflater->started() && !inflater->ended();
    };
    if (!error_ && code == CURLE_OK && std::any_of(inflaters_.cbegin(), inflaters_.cend(), cut)) {
        // The connection closed before the compressed stream ended: what
        // came is the start of the body, not the body.
        qCWarning(lcPlatform).noquote() << "a compressed reply was cut short:" << request_.url.toString();
        error_ = HttpError::transport(HttpError::NetworkConnectionLost, request_.url,
                                      QStringLiteral("the compressed body ended before its stream did"));
    }
    if (!error_ && code != CURLE_OK) {
        const QString detail =
            errorText_[0] ? QString::fromUtf8(errorText_) : QString::fromUtf8(curl_easy_strerror(code));
        error_ = HttpError::transport(transportCode(code, status_), request_.url, detail);
    }
    if (error_)
        dropBody();
    else if (!spool_) // a streamed body's sink may still take to memory
        handedOver_ = ReplyBudget::handOver(share_, body_.size());
    else // its sink has yet to take the last bytes: held, but not silent
        ReplyBudget::arrivedWhole(share_);
    QMetaObject::invokeMethod(
        this, [this] { finish(); }, Qt::QueuedConnection);
}

void CurlExchange::finish()
{
    if (ended_)
        return;
    if (spool_ && !spool_->drained()) {
        // The sink has every byte that came before the end is told (a
        // failed download keeps them for its resumption).
        spool_->close();
        waitingForSpool_ = true;
        return;
    }
    ended_ = true;
    if (spool_ && spool_->failed() && !error_) {
        writeFailed_ = true;
        error_ = HttpError::transport(HttpError::CannotWriteToFile, request_.url);
    }
    if (spool_ && error_) {
        dropBody();
    } else if (spool_) {
        // What its sink holds in memory stays charged until the body is let go.
        if (sinkInMemory())
            chargeStreamedHeld();
        handedOver_ = ReplyBudget::handOver(share_, heldStreamed());
    }
    TransferLink::End end;
    end.status = status_;
    end.headers = headers_;
    end.effectiveUrl = effectiveUrl();
    end.error = error_;
    if (!error_)
        end.body = takeCountedBody();
    end.writeFailed = writeFailed_;
    end.bodyHeldWatched = bodyHeldWatched_;
    TransferLink::end(link_, std::move(end));
    if (link_->exchange == this)
        link_->exchange = nullptr;
    deleteLater();
}

size_t CurlExchange::receiveHeaderLine(const char* data, size_t size)
{
    if (stopped_)
        return 0;
    idle_.restart();
    QByteArray line(data, qsizetype(size));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new answer: an interim one, a redirect, or the final one.
        status_ = line.split(' ').value(1).toInt();
        // An answer of a session that ended: what the list holds before
        // curl takes its cookies, so the next session's stay as they are.
        if (cookiesCleared_)
            cookiesBefore_ = multi_.cookieLines();
        headers_.clear();
        inflaters_.clear();
        headDone_ = false;
        headBytes_ = 0;
    }
    headBytes_ += qint64(size);
    if (headBytes_ > MostHeadBytes) {
        qCWarning(lcPlatform).noquote() << "a reply whose head passed" << MostHeadBytes
                                        << "bytes was stopped:" << request_.url.toString();
        fail(HttpError::replyTooLarge(QStringLiteral("a head of more than %1 bytes").arg(MostHeadBytes), request_.url));
        return 0;
    }
    if (line.startsWith("HTTP/"))
        return size;
    if (!line.isEmpty()) {
        if (line.startsWith("Set-Cookie:") || line.toLower().startsWith("set-cookie:")) {
            setCookies_ = true;
            if (cookiesCleared_) {
                const QByteArray cookie = line.mid(line.indexOf(':') + 1);
                droppedCookies_.insert(cookie.left(cookie.indexOf('=')).trimmed());
            }
        }
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers_.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return size;
    }
    if (!droppedCookies_.isEmpty()) {
        // curl took the head's cookies line by line, before this end of it.
        multi_.forgetCookies(droppedCookies_, effectiveUrl().host(), std::exchange(cookiesBefore_, {}));
        droppedCookies_.clear();
    }
    if ((status_ >= 100 && status_ < 200) || (isRedirect(status_) && !header("Location").isEmpty()))
        return size; // curl goes on to the next answer
    headDone_ = true;
    headDeadline_.stop();
    peerWatch_.stop(); // the answer came: the upload is over
    bool known = false;
    const qint64 announced = header("Content-Length").toLongLong(&known);
    if (const qint64 bound = bodyBound(); bound >= 0 && known && announced > bound) {
        qCWarning(lcPlatform).noquote() << "a reply announcing" << announced
                                        << "bytes was refused:" << request_.url.toString();
        fail(HttpError::replyTooLarge(QStringLiteral("more than %1 bytes").arg(bound), request_.url));
        return 0;
    }
    if (!prepareDecoding())
        return 0;
    if (request_.maxBodyBytes >= 0 && known && announced > 0 && inflaters_.empty()) {
        announced_ = announced;
        body_.expect(announced); // room made once, not at each step of its growth
    }
    if (!link_->head(status_, headers_)) {
        stopped_ = true;
        return 0;
    }
    return size;
}

CountedBody CurlExchange::takeCountedBody()
{
    CountedBody counted;
    counted.held_ = std::make_shared<CountedBody::Held>();
    counted.held_->bytes = body_.take();
    counted.held_->counted = std::exchange(handedOver_, 0);
    return counted;
}

void CurlExchange::dropBody()
{
    body_.clear();
    ReplyBudget::drop(share_);
    granted_ = 0;
    ReplyBudget::release(std::exchange(handedOver_, 0));
}

qint64 CurlExchange::roomToAsk(size_t size) const
{
    // Asked for a step at a time as the bytes come, whatever the head
    // announced: a reply that trickles holds what came, not its length.
    const qint64 free = granted_ - (spool_ ? heldStreamed() : body_.size());
    if (qint64(size) <= free)
        return 0;
    constexpr qint64 Step = 256 * 1024;
    const qint64 bound = bodyBound();
    return std::max(qint64(size) - free, bound >= 0 ? std::min(Step, bound - granted_) : Step);
}

bool CurlExchange::sinkInMemory()
{
    if (heldFrom_ < 0 && request_.sinkHoldsMemory && request_.sinkHoldsMemory->load())
        heldFrom_ = streamed_;
    return heldFrom_ >= 0;
}

void CurlExchange::chargeStreamedHeld()
{
    if (const qint64 over = heldStreamed() - granted_; over > 0) {
        ReplyBudget::force(share_, over);
        granted_ += over;
    }
}

void CurlExchange::waitForMemory()
{
    if (std::exchange(waitingForMemory_, true))
        return;
    // Its time-outs run on while it waits: a reply ends when it would have
    // without the wait, and none waits for memory for ever.
    memoryRetry_.start(ReplyBudget::retryMs());
}

void CurlExchange::retryMemory(bool turn)
{
    if (!waitingForMemory_ || stopped_)
        return;
    switch (ReplyBudget::request(share_, share_.wanted, turn)) {
    case ReplyBudget::Answer::Wait:
        return;
    case ReplyBudget::Answer::TooLarge:
    case ReplyBudget::Answer::GiveWay:
        fail(overBudgetError());
        return;
    case ReplyBudget::Answer::Granted:
        break;
    }
    granted_ += share_.wanted;
    waitingForMemory_ = false;
    memoryRetry_.stop();
    resume();
}

void CurlExchange::resume()
{
    if (!attached_ || !inCurl_)
        return;
    multi_.actStarted_ = std::chrono::steady_clock::now();
    ++multi_.turn_;
    ++multi_.depth_;
    const CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT);
    --multi_.depth_;
    if (code != CURLE_OK && !stopped_)
        fail(HttpError::transport(transportCode(code, status_), request_.url,
                                  QString::fromUtf8(curl_easy_strerror(code))));
    if (stopped_ && attached_) {
        // Stopped by what curl handed on as it went on: let go as a failure
        // outside curl is.
        multi_.remove(this);
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    }
    multi_.collectFinished();
}

bool CurlExchange::turnTaken(size_t size)
{
    // Alone on its thread, nothing waits for its turn: it goes at curl's
    // pace, without a pause and a resumption every few buffers.
    if (transfersInCurlHere <= 1)
        return false;
    if (std::exchange(turnSeen_, multi_.turn_) != multi_.turn_)
        turnBytes_ = 0;
    // A turn takes its first piece whatever its size: the transfer moves on
    // at every turn.
    const qint64 most = request_.fileBody ? MostFileBytesPerTurn : MostBytesPerTurn;
    if (turnBytes_ > 0 && turnBytes_ + qint64(size) > most)
        return true;
    turnBytes_ += qint64(size);
    if (turnBytes_ > mostTurnBytes.load(std::memory_order_relaxed))
        mostTurnBytes.store(turnBytes_, std::memory_order_relaxed);
    return false;
}

void CurlExchange::yieldTurn()
{
    if (std::exchange(yielding_, true))
        return;
    turnsGivenWay.fetch_add(1, std::memory_order_relaxed);
    // Posted: the loop serves the sockets that are ready before it comes to
    // this. Its next turn follows at once, not after curl's timer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!std::exchange(yielding_, false) || stopped_)
                return;
            const std::shared_ptr<CurlEngine> engine = engine_;
            resume();
            if (engine->depth_ == 0)
                engine->act(CURL_SOCKET_TIMEOUT, 0);
        },
        Qt::QueuedConnection);
}

HttpError CurlExchange::overBudgetError() const
{
    if (share_.yielded == ReplyShare::Yield::Silent || share_.yielded == ReplyShare::Yield::Slow
        || share_.yielded == ReplyShare::Yield::ToOthers) {
        // A picture held in memory gave its room up: asked again, it waits
        // its turn.
        const bool others = share_.yielded == ReplyShare::Yield::ToOthers;
        qCInfo(lcPlatform).noquote() << "a reply gave its room in memory up"
                                     << (others ? "to others, as all that held room waited:"
                                                : "as it brought too little for it:")
                                     << request_.url.toString();
        HttpError error =
            HttpError::replyTooLarge(others ? QStringLiteral("its room in memory went to other replies")
                                            : QStringLiteral("it brought too little for its room in memory"),
                                     request_.url);
        error.userInfo.insert(HttpError::GaveWayKey, others ? HttpError::GaveWayToOthers : HttpError::GaveWayTooSlow);
        return error;
    }
    qCWarning(lcPlatform).noquote() << "a reply was stopped: the replies in memory passed"
                                    << ReplyLimits::inMemoryBudgetBytes()
                                    << "bytes together:" << request_.url.toString();
    return HttpError::replyTooLarge(
        QStringLiteral("the replies in memory passed %1 bytes together").arg(ReplyLimits::inMemoryBudgetBytes()),
        request_.url);
}

bool CurlExchange::prepareDecoding()
{
    if (!request_.decode)
        return true;
    QList<QByteArray> encodings;
    for (const auto& [name, value] : headers_) {
        if (name.compare("Content-Encoding", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& token : value.split(',')) {
            const QByteArray encoding = token.trimmed().toLower();
            if (!encoding.isEmpty() && encoding != "identity")
                encodings.append(encoding);
        }
    }
    // Listed in the order they were applied, so decoded from the last; a
    // few at most, as no server stacks more.
    constexpr qsizetype MostEncodings = 5;
    const auto known = [](const QByteArray& encoding) {
        return encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate";
    };
    if (encodings.size() <= MostEncodings && std::all_of(encodings.cbegin(), encodings.cend(), known)) {
        for (auto it = encodings.crbegin(); it != encodings.crend(); ++it)
            inflaters_.push_back(std::make_unique<BodyInflater>(*it == "deflate"));
        return true;
    }
    qCWarning(lcPlatform).noquote() << "a reply encoded as" << encodings.join(", ")
                                    << "was refused:" << request_.url.toString();
    fail(HttpError::transport(HttpError::CannotDecodeRawData, request_.url,
                              QStringLiteral("a body encoded as %1, which was not asked for")
                                  .arg(QString::fromLatin1(encodings.join(", ")))));
    return false;
}

size_t CurlExchange::receiveBody(const char* data, size_t size)
{
    if (stopped_)
        return 0;
    if (!headDone_)
        return size; // the body of an answer that is not the final one
    if (turnTaken(size)) {
        yieldTurn();
        return CURL_WRITEFUNC_PAUSE;
    }
    if (spool_) {
        // A file worker writes the body: while its buffer is full, curl
        // keeps the bytes and the transfer waits.
        if (spool_->failed()) {
            writeFailed_ = true;
            fail(HttpError::transport(HttpError::CannotWriteToFile, request_.url));
            return 0;
        }
        if (spool_->full()) {
            waitForFile();
            return CURL_WRITEFUNC_PAUSE;
        }
    }
    if (!spool_ || sinkInMemory()) {
        // Room in the budget of replies in memory before the bytes are
        // taken: when there is none, curl keeps them and the transfer waits.
        if (const qint64 ask = roomToAsk(size); ask > 0) {
            switch (ReplyBudget::request(share_, ask)) {
            case ReplyBudget::Answer::Granted:
                granted_ += ask;
                break;
            case ReplyBudget::Answer::Wait:
                waitForMemory();
                return CURL_WRITEFUNC_PAUSE;
            case ReplyBudget::Answer::TooLarge:
            case ReplyBudget::Answer::GiveWay:
                fail(overBudgetError());
                return 0;
            }
        }
        ReplyBudget::moved(share_, qint64(size));
    }
    return decodeBody(0, data, size) ? size : 0;
}

bool CurlExchange::decodeBody(size_t level, const char* data, size_t size)
{
    if (level == inflaters_.size())
        return keepBody(data, size);
    // Each decoded piece is bounded as it is produced: a bomb stops at its
    // bound, not at what its bytes would decode to.
    BodyInflater& inflater = *inflaters_[level];
    const BodyInflater::Result result = inflater.feed(
        data, size, [this, level](const char* piece, size_t n) { return decodeBody(level + 1, piece, n); });
    if (result == BodyInflater::Result::Undecodable) {
        qCWarning(lcPlatform).noquote() << "a reply that does not decode was stopped:" << request_.url.toString();
        fail(HttpError::transport(HttpError::CannotDecodeRawData, request_.url, inflater.error()));
    }
    return result == BodyInflater::Result::Taken;
}

bool CurlExchange::keepBody(const char* data, size_t size)
{
    if (stopped_)
        return false;
    if (spool_) {
        streamed_ += qint64(size);
        if (request_.maxStreamedBytes >= 0 && streamed_ > request_.maxStreamedBytes) {
            qCWarning(lcPlatform).noquote()
                << "a reply past" << request_.maxStreamedBytes << "bytes was stopped:" << request_.url.toString();
            fail(HttpError::replyTooLarge(QStringLiteral("more than %1 bytes").arg(request_.maxStreamedBytes),
                                          request_.url));
            return false;
        }
        if (sinkInMemory())
            chargeStreamedHeld(); // decoded past the room asked for
        spool_->offer(data, qsizetype(size));
        return true;
    }
    if (body_.size() + qint64(size) > request_.maxBodyBytes) {
        qCWarning(lcPlatform).noquote() << "a reply past" << request_.maxBodyBytes
                                        << "bytes was stopped:" << request_.url.toString();
        fail(HttpError::replyTooLarge(QStringLiteral("more than %1 bytes").arg(request_.maxBodyBytes), request_.url));
        return false;
    }
    if (const qint64 over = body_.size() + qint64(size) - granted_; over > 0) {
        // Decoded past the room asked for: the bytes are here already.
        ReplyBudget::force(share_, over);
        granted_ += over;
    }
    body_.append(data, qsizetype(size));
    return true;
}

size_t CurlExchange::giveBody(char* buffer, size_t room)
{
    if (stopped_)
        return CURL_READFUNC_ABORT;
    size_t given = 0;
    switch (source_->take(buffer, room, &given)) {
    case BodySource::Take::Bytes:
        return given;
    case BodySource::Take::End:
        return 0;
    case BodySource::Take::NotYet:
        waitForFile();
        return CURL_READFUNC_PAUSE;
    case BodySource::Take::Failed:
        bodyHeldWatched_ = source_->heldWatched();
        fail(HttpError::transport(bodyHeldWatched_ ? HttpError::Unknown : HttpError::FileDoesNotExist, request_.url,
                                  source_->error()));
        return CURL_READFUNC_ABORT;
    }
    return CURL_READFUNC_ABORT;
}

void CurlExchange::waitForFile()
{
    if (std::exchange(waitingForFile_, true))
        return;
    // Held back by the disk, not by the server: its time-outs wait too.
    for (Countdown* countdown : {&idle_, &deadline_, &headDeadline_})
        countdown->hold();
}

void CurlExchange::fileMoved()
{
    if (waitingForSpool_) {
        if (spool_->drained())
            finish();
        return;
    }
    if (stopped_)
        return;
    if (spool_ && spool_->failed()) {
        writeFailed_ = true;
        fail(HttpError::transport(HttpError::CannotWriteToFile, request_.url));
        return;
    }
    if (!waitingForFile_ || (spool_ && spool_->full()))
        return;
    waitingForFile_ = false;
    for (Countdown* countdown : {&idle_, &deadline_, &headDeadline_})
        countdown->resume();
    resume();
}

size_t CurlExchange::readCallback(char* buffer, size_t size, size_t count, void* self)
{
    return static_cast<CurlExchange*>(self)->giveBody(buffer, size * count);
}

int CurlExchange::seekCallback(void* self, curl_off_t offset, int origin)
{
    // Sent again from its start (a redirect that keeps the method).
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    static_cast<CurlExchange*>(self)->source_->restart();
    return CURL_SEEKFUNC_OK;
}

int CurlExchange::moved(curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    if (stopped_)
        return 1;
    if (!headDone_ && multi_.depth_ > 0) {
        // curl reads a proxy's answer to CONNECT a byte at a time, within
        // one call, and calls here after each: a head that never ends would
        // hold every other transfer until the deadline. (A slow handshake
        // takes long within one call too, but calls here a few times.)
        if (std::exchange(callsSeenIn_, multi_.actStarted_) != multi_.actStarted_)
            callsInOneAct_ = 0;
        if (++callsInOneAct_ > MostCallsInOneHeadRead
            && std::chrono::steady_clock::now() - multi_.actStarted_ > MostHeadReadTime) {
            fail(HttpError::replyTooLarge(QStringLiteral("a head that did not end"), request_.url));
            return 1;
        }
    }
    if (!headDone_) {
        long tunnel = 0;
        if (curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK && tunnel >= 300) {
            // The proxy refused the tunnel. No credentials are ever sent to
            // it, so nothing can follow; its answer's body is of no use (and
            // may never end).
            fail(HttpError::transport(HttpError::CannotConnectToHost, request_.url,
                                      QStringLiteral("the proxy refused the tunnel (%1)").arg(tunnel)));
            return 1;
        }
    }
    if (uploaded != uploaded_ || downloaded != downloaded_) {
        idle_.restart(); // a byte moved
        multi_.hostMoved(countedHost_);
    }
    if (uploaded != uploaded_) {
        uploaded_ = uploaded;
        // The wait for the answer's head counts from the upload's last byte
        // (and from the last one its peer took: watchPeer()).
        headDeadline_.restart();
        if (!peerWatch_.isActive() && !headDone_)
            watchPeer();
    }
    if (downloaded != downloaded_)
        downloaded_ = downloaded;
    if ((deadline_.isDue() && tooSlow()) || ((idle_.isDue() || headDeadline_.isDue()) && begun_ && !peerTookMore())) {
        fail(HttpError::transport(HttpError::TimedOut, request_.url));
        return 1;
    }
    if (deadline_.isDue())
        deadline_.restart();
    if (uploaded != reportedUp_) {
        reportedUp_ = uploaded;
        link_->upload.set(uploaded, uploadTotal);
        tellUpload(false);
    }
    if (!headDone_ && downloaded > ReplyLimits::ReplyBytes) {
        // A redirect's body, which curl reads and drops itself.
        fail(HttpError::replyTooLarge(
            QStringLiteral("a redirect's body of more than %1 bytes").arg(ReplyLimits::ReplyBytes), request_.url));
        return 1;
    }
    if (downloaded != reportedDown_) {
        reportedDown_ = downloaded;
        link_->download.set(downloaded, downloadTotal > 0 ? qint64(downloadTotal) : -1);
        tellDownload(false);
    }
    return 0;
}

void CurlExchange::tellUpload(bool ended)
{
    if (!link_->wantsUpload || link_->upload.total <= 0)
        return;
    if (paced(link_->upload, ended))
        TransferLink::post(link_, [link = link_.get()](CurlTransfer& transfer) {
            const auto [sent, total] = link->upload.take();
            if (transfer.onUpload)
                transfer.onUpload(sent, total);
        });
}

void CurlExchange::tellDownload(bool ended)
{
    if (!link_->wantsDownload || reportedDown_ <= 0)
        return;
    if (paced(link_->download, ended))
        TransferLink::post(link_, [link = link_.get()](CurlTransfer& transfer) {
            const auto [received, total] = link->download.take();
            if (transfer.onDownload)
                transfer.onDownload(received, total);
        });
}

bool CurlExchange::paced(TransferLink::Progress& progress, bool ended)
{
    const auto now = std::chrono::steady_clock::now();
    switch (progress.claimPost(now, ended)) {
    case TransferLink::Progress::Post::Now:
        return true;
    case TransferLink::Progress::Post::Later:
        // Told once its pace allows, should no byte move meanwhile.
        if (!progressPace_.isActive())
            progressPace_.start(int(std::chrono::ceil<std::chrono::milliseconds>(progress.dueAt() - now).count()));
        return false;
    case TransferLink::Progress::Post::No:
        return false;
    }
    return false;
}

bool CurlExchange::mayRequest()
{
    if (stopped_)
        return false;
    const QUrl next = effectiveUrl();
    if (const QString host = CurlEngine::hostOf(next); inCurl_ && host != countedHost_)
        multi_.redirected(this, host); // counts against the host it now talks to
    if (next.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        beenOnHttps_ = true;
    else if (beenOnHttps_) {
        // Ends as curl's own refusal of an https-to-http redirect does.
        fail(HttpError::transport(HttpError::UnsupportedURL, request_.url,
                                  QStringLiteral("a redirect from https to %1 was refused").arg(next.toString())));
        return false;
    }
    return true;
}

size_t CurlExchange::headerCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlExchange*>(self)->receiveHeaderLine(data, size * count);
}

size_t CurlExchange::writeCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlExchange*>(self)->receiveBody(data, size * count);
}

int CurlExchange::progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                   curl_off_t ulNow)
{
    return static_cast<CurlExchange*>(self)->moved(dlTotal, dlNow, ulTotal, ulNow);
}

int CurlExchange::beforeRequestCallback(void* self, char*, char*, int, int)
{
    auto* transfer = static_cast<CurlExchange*>(self);
    transfer->begin();
    return transfer->mayRequest() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

int CurlExchange::resolverStartCallback(void*, void*, void* self)
{
    static_cast<CurlExchange*>(self)->begin();
    return 0;
}

int CurlExchange::socketOptionCallback(void* self, curl_socket_t, curlsocktype)
{
    static_cast<CurlExchange*>(self)->begin();
    return CURL_SOCKOPT_OK;
}

void CurlExchange::begin()
{
    if (std::exchange(begun_, true))
        return;
    // The time-outs count from here: the wait in curl's queue was no
    // silence of the server's.
    for (Countdown* countdown : {&idle_, &headDeadline_, &deadline_})
        countdown->restart();
    movedAtMark_ = progress();
}

bool CurlExchange::tooSlow()
{
    if (!begun_) {
        // Waiting for its turn behind its host's transfers: alive while
        // they move, given up with them when their host is silent.
        const QString host = inCurl_ ? countedHost_ : CurlEngine::hostOf(request_.url);
        return !multi_.hostMovedWithin(host, request_.deadlineMs);
    }
    // As curl's low-speed limit: too few bytes either way over the window.
    const qint64 moved = progress();
    if (moved - movedAtMark_ < ReplyLimits::LowSpeedBytesPerSecond * request_.deadlineMs / 1000)
        return true;
    movedAtMark_ = moved;
    return false;
}

qint64 CurlExchange::progress() const
{
    if (uploaded_ == 0)
        return downloaded_;
    return downloaded_ + peerTaken().value_or(uploaded_);
}

std::optional<qint64> CurlExchange::peerTaken() const
{
    if (socket_ == CURL_SOCKET_BAD)
        return std::nullopt;
    const qint64 waiting = unacknowledgedBytes(qintptr(socket_));
    if (waiting < 0)
        return std::nullopt;
    // The socket also holds the request's head (and TLS's framing): never
    // counted as the body's.
    return std::max<qint64>(0, uploaded_ - waiting);
}

void CurlExchange::watchPeer()
{
    int shortest = 0;
    for (const Countdown* countdown : {&idle_, &headDeadline_}) {
        if (countdown->isActive() && (shortest == 0 || countdown->timer.interval() < shortest))
            shortest = countdown->timer.interval();
    }
    if (shortest == 0)
        return;
    uploadedAtLook_ = -1;
    takenAtLook_ = -1;
    peerWatch_.start(std::max(shortest / 8, 1));
}

bool CurlExchange::peerTookMore()
{
    if (uploaded_ == 0 || stopped_)
        return false;
    const std::optional<qint64> taken = peerTaken();
    if (!taken) {
        peerWatch_.stop();
        return false;
    }
    const bool handed = std::exchange(uploadedAtLook_, uploaded_) != uploaded_;
    const qint64 before = std::exchange(takenAtLook_, *taken);
    // Nothing waits unacknowledged: only a new byte handed or received
    // moves it on from here (and a byte handed starts the watch again).
    if (*taken >= uploaded_)
        peerWatch_.stop();
    // A byte handed since the last look started the countdowns anew itself.
    if (handed || before < 0 || *taken <= before)
        return false;
    idle_.restart();
    headDeadline_.restart();
    return true;
}

} // namespace plat::detail

namespace plat {

qint64 replyBytesInMemory()
{
    return detail::ReplyBudget::total();
}

qint64 mostReplyBytesInMemory()
{
    return detail::ReplyBudget::takeMost();
}

int repliesWaitingForRoom()
{
    return detail::ReplyBudget::waiting();
}

qint64 mostReplyBytesInOneTurn()
{
    return detail::mostTurnBytes.load();
}

quint64 transferTurnsGivenWay()
{
    return detail::turnsGivenWay.load();
}

} // namespace plat
