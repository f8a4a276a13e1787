#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Fallback push device token, answered while none is stored.
inline constexpr char kFallbackDeviceToken[] = "3e1f0a7c52d84b96e0c3a15f7d29b48e6c0f3a2d91e57b84c6a0d2f3b1e95c78";

// Who is signed in, read from the login record (Documents/currentLoginUser.plist,
// parsed again whenever the file changes, which a watch on its folder tells
// without a look at the file per question) or from user defaults.
// The login page writes the record once per successful login.
class LoginUserUtil {
public:
    // The record's `id` as "%@" gives it; "" when there is none.
    static QString userId();
    // The record's `type` read as an integer, as decimal text ("0" when absent).
    static QString userType();
    // Whether the record's `type` reads as 1.
    static bool isTeacher();
    // The record's `access_token`; nil when absent.
    static QString accessToken();
    // User defaults `account` (the name typed at the last successful login).
    static QString accountOfCurrentLoginer();
    // Whether the user signed out (settings, or a forced re-login) since the
    // last successful login; kept in memory only and false at start. While
    // it holds, returning to the app signs nobody in again: the stored login
    // record belongs to the account that left.
    static bool isSignedOut();
    static void setSignedOut(bool signedOut);

    // User defaults KEY_PUSH_DEVICE_TOKEN when not empty, else the fallback.
    static QString deviceToken();

    // The small head image of a user key: the part after its last "_" (the
    // whole text without one), on the terminal server.
    static QString imageOfUserWith(const QString& key);
    // The signed-in user's head image: of the sign-in state's teacherAccount
    // for a parent (type "3"), else of userId().
    static QUrl headUrl();

    // Writes the top-level entries of a login reply: texts and numbers as
    // they are, dictionaries and lists as compact JSON text, anything else
    // (null) left out. False, and nothing written, for no dictionary.
    static bool writeDictionaryToPlist(const QVariant& reply);
    // The record; nothing when it is missing or unreadable.
    static std::optional<QVariantMap> readDictionartFromPlist();
    // The record's path, creating the file with an empty dictionary when it
    // is missing.
    static QString pathOfCurrentLoginer();
    // A copy with every null value replaced by the empty text.
    static QVariantMap checkValueValid(const QVariantMap& dictionary);
};
