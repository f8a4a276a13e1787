#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace plat {

// The general pasteboard (the system clipboard), and named pasteboards.
// A named pasteboard outlives the process: data kept under a type
// name, readable and writable by anyone who knows the pasteboard's name.
// Each pasteboard is one file under <Library>/Pasteboards, so removing that
// file loses the pasteboard. Named pasteboards of this layer are always
// persistent. (They live here because the app keeps identity records in
// them, next to the keychain.)
class Pasteboard {
public:
    // The pasteboard of that name; when it does not exist, nothing unless
    // `create` is set, in which case it is made (empty).
    static std::optional<Pasteboard> withName(const QString& name, bool create);

    // The general pasteboard, the system clipboard: what "复制" puts there
    // and a paste takes.
    static QString generalString();
    static void setGeneralString(const QString& text);

    // Removes the pasteboard; true when it existed.
    static bool remove(const QString& name);

    QString name() const { return name_; }

    // Empty when nothing is kept under that type (or the file is unreadable).
    QByteArray dataForType(const QString& type) const;
    // Replaces what is kept under the type; false when it cannot be written.
    bool setData(const QByteArray& data, const QString& type);

private:
    explicit Pasteboard(const QString& name);
    static QString pathFor(const QString& name);

    QString name_;
};

} // namespace plat
