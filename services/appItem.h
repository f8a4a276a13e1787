#pragma once

#include <QString>
#include <QVariantMap>

// One app of the app centre's list. A web app has `apppackagename` "html"
// and opens `appurl` in the app's web page; a native app is opened through
// its URL scheme `urlcheme`, or fetched from its download address `appurl`
// while it is not installed. Made once from a reply entry, then only read.
struct appItem {
    QString openCity;
    QString appid;
    QString appname;
    QString appicon;
    QString appurl;
    QString apppackagename;
    QString urlcheme;
    QString sortNo;
    // 1: shown among the recommended apps.
    qint32 recommend = 0;
    // How often the app was launched; it sets the stars a row shows.
    qint64 hit = 0;

    bool isWebApp() const { return apppackagename == QLatin1String("html"); }

    // Each key of the entry sets the field of the same name; texts take
    // numbers as their text, the two counts take a number or a text's
    // leading integer (anything else reads 0). A key that names no field is
    // logged ("forUndefinedKey:") and dropped; a missing one leaves its
    // field empty.
    static appItem fromDictionary(const QVariantMap& entry);
};
