/*
 * Parses addresses strictly, sorts them by scheme and takes usable file names from them. Refusals
 * come back as an empty QUrl, an empty QString or false, so callers test the result and no error
 * is raised.
 */
#include "platform/foundation/Url.h"

#include <QSet>

namespace plat {

QUrl URLWithString(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Only printable ASCII outside this set gets through, so "a b" gives an empty QUrl and other
    // characters must arrive percent-encoded. It also means that toLatin1 below loses nothing.
    static const QString kNeverInAddress = QStringLiteral("\"<>\\^`{|} ");
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || kNeverInAddress.contains(c))
            return {};
    const QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool hasStandardScheme(const QUrl& url)
{
    // The registered schemes a desktop, a browser or the phone's system
    // answers itself; the app schemes are whatever is left.
    static const QSet<QString> standard{
        QStringLiteral("http"),        QStringLiteral("https"),      QStringLiteral("ws"),
        QStringLiteral("wss"),         QStringLiteral("mailto"),     QStringLiteral("tel"),
        QStringLiteral("sms"),         QStringLiteral("smsto"),      QStringLiteral("mms"),
        QStringLiteral("callto"),      QStringLiteral("facetime"),   QStringLiteral("facetime-audio"),
        QStringLiteral("file"),        QStringLiteral("ftp"),        QStringLiteral("ftps"),
        QStringLiteral("sftp"),        QStringLiteral("smb"),        QStringLiteral("nfs"),
        QStringLiteral("data"),        QStringLiteral("javascript"), QStringLiteral("vbscript"),
        QStringLiteral("about"),       QStringLiteral("blob"),       QStringLiteral("filesystem"),
        QStringLiteral("view-source"), QStringLiteral("content"),    QStringLiteral("intent"),
        QStringLiteral("market"),      QStringLiteral("geo"),        QStringLiteral("maps"),
        QStringLiteral("webcal"),      QStringLiteral("magnet"),     QStringLiteral("ssh"),
        QStringLiteral("telnet"),      QStringLiteral("irc"),        QStringLiteral("ircs"),
        QStringLiteral("news"),        QStringLiteral("nntp"),       QStringLiteral("ldap"),
        QStringLiteral("xmpp"),        QStringLiteral("sip"),        QStringLiteral("sips"),
        QStringLiteral("urn"),         QStringLiteral("trash"),      QStringLiteral("recent"),
        QStringLiteral("computer"),    QStringLiteral("network"),    QStringLiteral("x-scheme-handler"),
    };
    const QString scheme = url.scheme().toLower();
    // An address without a scheme, such as a relative one, counts as standard, so it is not taken
    // for an app scheme.
    return scheme.isEmpty() || standard.contains(scheme);
}

bool isSafeFileName(const QString& name)
{
    // The name must stay one component inside its folder: separators of both kinds and the two dot
    // names would lead elsewhere, and a NUL would end the name early in C calls.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString safeLastPathComponent(const QUrl& url)
{
    // Decoding comes before the split, so an encoded slash separates too: "/files/a%2Fb.txt" gives
    // "b.txt". A path ending in a slash has an empty last part and gives an empty result.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.section(QLatin1Char('/'), -1);
    return isSafeFileName(name) ? name : QString();
}

} // namespace plat
