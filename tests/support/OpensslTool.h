#pragma once

// Known answers for the crypto tests, computed by the `openssl` command so
// that they never come from our own code.

#include "tests/support/ToolRun.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

namespace testsupport {

// Runs `openssl <arguments>` with `input` on its standard input and answers
// its standard output; a failing command fails the current test.
inline QByteArray openssl(const QStringList& arguments, const QByteArray& input = {})
{
    const ToolRun run = runTool(QStringLiteral("openssl"), arguments, input);
    if (!run.started) {
        ADD_FAILURE() << "openssl did not start";
        return {};
    }
    if (!run.finished || run.exitCode != 0) {
        ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << " failed: " << run.err.toStdString();
        return {};
    }
    return run.out;
}

// `openssl enc` with a hex key (and vector); `cipher` as openssl names it
// ("des-ecb", "des-ede3-cbc", "aes-128-cbc"). Single DES needs the legacy
// provider on OpenSSL 3.
inline QByteArray opensslEnc(const QString& cipher, bool encrypt, const QByteArray& key, const QByteArray& iv, bool pad,
                             const QByteArray& input)
{
    QStringList arguments{QStringLiteral("enc"), QStringLiteral("-") + cipher, encrypt ? "-e" : "-d",
                          QStringLiteral("-K"), QString::fromLatin1(key.toHex())};
    if (!iv.isEmpty())
        arguments << QStringLiteral("-iv") << QString::fromLatin1(iv.toHex());
    if (!pad)
        arguments << QStringLiteral("-nopad");
    if (cipher.startsWith(QLatin1String("des-")) && !cipher.startsWith(QLatin1String("des-ede")))
        arguments << QStringLiteral("-provider") << QStringLiteral("legacy") << QStringLiteral("-provider")
                  << QStringLiteral("default");
    return openssl(arguments, input);
}

// The MD5 digest of `input` as openssl prints it (lower-case hex).
inline QByteArray opensslMd5Hex(const QByteArray& input)
{
    const QByteArray out = openssl({QStringLiteral("dgst"), QStringLiteral("-md5"), QStringLiteral("-r")}, input);
    return out.left(out.indexOf(' '));
}

inline QByteArray opensslBase64(const QByteArray& input)
{
    return openssl({QStringLiteral("base64"), QStringLiteral("-A")}, input);
}

} // namespace testsupport
