#pragma once

#include <QString>
#include <QVariant>

namespace plat {

// The app bundle: Qt's resources under ":/bundle/" (the files of
// resources/bundle/ in the source tree).
class Bundle {
public:
    // ":/bundle/<name>.<type>" (or ":/bundle/<name>" without a type) when that
    // resource exists, else "".
    static QString pathForResource(const QString& name, const QString& type);
    // A value of the bundle's Info.plist (CFBundleVersion,
    // CFBundleShortVersionString, CFBundleDisplayName, ...); nil when absent.
    static QVariant infoValue(const QString& key);
};

} // namespace plat
