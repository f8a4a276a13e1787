#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace plat {

// Generic-password items kept in one file that only the user can read
// (mode 0600, in a folder of mode 0700 under the app's Library folder).
//
// An item is a dictionary of attributes (the keys below) plus its secret
// under ValueData. There is at most one item per service and account: adding
// a second one is refused with DuplicateItem. Queries match the items whose
// attributes equal every attribute the query gives; the control keys
// (ReturnData, ReturnAttributes, MatchLimit) say what comes back.
//
// Each operation reads the file afresh and writes it atomically, so every
// instance on the same file sees the same items. A damaged file is never
// overwritten: it is set aside as a numbered copy beside it (logged) and the
// keychain starts empty; a file that cannot be opened at all is left alone
// and operations that would change it answer IOError.
class Keychain {
public:
    // Statuses, with the phone platform's values.
    static constexpr int Success = 0;
    static constexpr int BadParameter = -50;
    static constexpr int IOError = -36;
    static constexpr int DuplicateItem = -25299;
    static constexpr int ItemNotFound = -25300;

    // Attributes.
    static inline const QString Class = QStringLiteral("class"); // must be GenericPassword
    static inline const QString Service = QStringLiteral("service");
    static inline const QString Account = QStringLiteral("account");
    static inline const QString Generic = QStringLiteral("generic"); // data
    static inline const QString Label = QStringLiteral("label");
    static inline const QString Description = QStringLiteral("description");
    static inline const QString Comment = QStringLiteral("comment");
    static inline const QString ValueData = QStringLiteral("valueData"); // the secret (data)
    // Control keys of a query.
    static inline const QString ReturnData = QStringLiteral("returnData");             // bool
    static inline const QString ReturnAttributes = QStringLiteral("returnAttributes"); // bool
    static inline const QString MatchLimit = QStringLiteral("matchLimit");             // MatchLimitOne or All
    // Values.
    static inline const QString GenericPassword = QStringLiteral("genericPassword");
    static inline const QString MatchLimitOne = QStringLiteral("one");
    static inline const QString MatchLimitAll = QStringLiteral("all");

    // The app's keychain: <Library>/Keychains/keychain.plist.
    static Keychain defaultKeychain();

    explicit Keychain(const QString& filePath);

    // Adds an item (attributes and ValueData); DuplicateItem when an item
    // with the same service and account exists.
    int add(const QVariantMap& attributes);

    // Finds the items that match `query`. With MatchLimitOne (the default)
    // `result` gets: the attributes (with ValueData when ReturnData is set)
    // when ReturnAttributes is set, else the data alone when ReturnData is
    // set, else nothing. With MatchLimitAll it gets a list of those.
    int copyMatching(const QVariantMap& query, QVariant* result = nullptr) const;

    // Replaces the given attributes (and ValueData) of every matching item.
    int update(const QVariantMap& query, const QVariantMap& changes);

    // Deletes every matching item.
    int remove(const QVariantMap& query);

    QString filePath() const { return path_; }

private:
    QString path_;
};

} // namespace plat
