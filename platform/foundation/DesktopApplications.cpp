/*
 * Finds the installed program that should open a MIME type and builds the command line that starts
 * it. forType reads the mimeapps.list files and indexes the desktop entries anew on each call,
 * then tries the type and its related types in turn until one yields a usable application. The
 * Application it returns carries the Exec text with string escapes already resolved, which
 * commandFor splits into arguments and fills with the target. Order decides the choice: folders,
 * lists and ids are kept most important first, and the first usable match wins.
 */
#include "platform/foundation/DesktopApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>

namespace plat {

namespace {

using Group = QHash<QString, QString>;
using KeyFile = QHash<QString, Group>;

// A desktop-entry style file (groups of key=value lines); localised keys
// ("Name[zh_CN]") are kept under their full key.
KeyFile readKeyFile(const QString& path)
{
    KeyFile groups;
    QFile file(path);
    // A file that cannot be opened reads like an empty one, so callers simply find no groups or
    // keys in it.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Only the first "=" divides the line: "Exec=env A=b prog" gives the key "Exec" and the
        // value "env A=b prog". A repeated key keeps its first value, and a line with nothing
        // before the "=" is skipped.
        if (equals > 0 && !groups[group].contains(line.left(equals).trimmed()))
            groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString& value)
{
    QStringList items;
    // The closing semicolon that such lists often carry adds no empty item: "a.desktop;b.desktop;"
    // gives two ids.
    for (const QString& item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items;
}

// A string value's escapes (\s \n \t \r \\).
QString unescaped(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        // Consuming both characters at once keeps an escaped backslash from starting another
        // escape: two backslashes and an n give one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        // Covers the escaped backslash, and for an unknown escape drops the backslash and keeps
        // the character.
        default:
            out += next;
            break;
        }
    }
    return out;
}

QStringList baseDirs(const char* homeVariable, const QString& homeFallback, const char* dirsVariable,
                     const QString& dirsFallback)
{
    QString home = qEnvironmentVariable(homeVariable);
    // A variable that is set but empty counts as unset, for the home folder as for the list below.
    if (home.isEmpty())
        home = QDir::homePath() + homeFallback;
    QString dirs = qEnvironmentVariable(dirsVariable);
    if (dirs.isEmpty())
        dirs = dirsFallback;
    // The user's own folder goes first; Entries and mimeAppsLists both rely on this order for
    // precedence.
    QStringList all{home};
    all << dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return all;
}

QStringList dataDirs()
{
    return baseDirs("XDG_DATA_HOME", QStringLiteral("/.local/share"), "XDG_DATA_DIRS",
                    QStringLiteral("/usr/local/share:/usr/share"));
}

// The mimeapps.list files, most important first: the desktop's own before
// the common one in each folder, the config folders before the data ones.
QStringList mimeAppsLists()
{
    QStringList names;
    // "ubuntu:GNOME" gives "ubuntu-mimeapps.list" and then "gnome-mimeapps.list", ahead of the
    // common name.
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    QStringList folders =
        baseDirs("XDG_CONFIG_HOME", QStringLiteral("/.config"), "XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    for (const QString& data : dataDirs())
        folders << data + QStringLiteral("/applications");
    QStringList lists;
    for (const QString& folder : folders) {
        for (const QString& name : names)
            lists << folder + QLatin1Char('/') + name;
    }
    return lists;
}

// Every installed entry by id, the first data folder's winning.
class Entries {
public:
    Entries()
    {
        for (const QString& data : dataDirs()) {
            const QString root = data + QStringLiteral("/applications");
            QStringList files;
            QDirIterator it(root, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            // QDirIterator promises no order. Sorting makes the choice repeatable when several
            // entries list the same type, or when two files in one folder share an id.
            files.sort();
            for (const QString& file : files) {
                // The id is the path below the folder with dashes for slashes:
                // "kde/viewer.desktop" becomes "kde-viewer.desktop".
                const QString id = QDir(root).relativeFilePath(file).replace(QLatin1Char('/'), QLatin1Char('-'));
                // The first file keeps the id even if it proves unusable, so an entry in the
                // user's folder with Hidden=true hides the system's entry of the same id.
                if (!paths_.contains(id)) {
                    paths_.insert(id, file);
                    order_ << id;
                }
            }
        }
    }
    const QStringList& ids() const { return order_; }

    // The entry when it is a usable application.
    std::optional<DesktopApplications::Application> application(const QString& id)
    {
        if (!paths_.contains(id))
            return std::nullopt;
        const Group entry = readKeyFile(paths_.value(id)).value(QStringLiteral("Desktop Entry"));
        // A program that runs in a terminal (vim for plain text) would be
        // started with none, unseen: it is passed over for the next choice.
        if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")
            || entry.value(QStringLiteral("Hidden")) == QLatin1String("true")
            || entry.value(QStringLiteral("Terminal")) == QLatin1String("true")
            || entry.value(QStringLiteral("Exec")).isEmpty())
            return std::nullopt;
        const QString tryExec = unescaped(entry.value(QStringLiteral("TryExec")));
        // TryExec names a program that must be present: either one found on the PATH or an
        // absolute path to an executable file. Without the key this check is passed over.
        if (!tryExec.isEmpty() && QStandardPaths::findExecutable(tryExec).isEmpty()
            && !(QFileInfo(tryExec).isAbsolute() && QFileInfo(tryExec).isExecutable()))
            return std::nullopt;
        // Only the string escapes are resolved here. The quoting inside Exec is a second layer,
        // left to commandFor.
        return DesktopApplications::Application{id, paths_.value(id), unescaped(entry.value(QStringLiteral("Name"))),
                                                unescaped(entry.value(QStringLiteral("Icon"))),
                                                unescaped(entry.value(QStringLiteral("Exec")))};
    }
    bool lists(const QString& id, const QString& mimeType)
    {
        // Kept by id because forType may ask about every entry again for each related type. An
        // entry without MimeType is remembered with an empty list, so its file is not read again.
        if (!types_.contains(id)) {
            const Group entry = readKeyFile(paths_.value(id)).value(QStringLiteral("Desktop Entry"));
            types_.insert(id, listValue(entry.value(QStringLiteral("MimeType"))));
        }
        return types_.value(id).contains(mimeType);
    }

private:
    QHash<QString, QString> paths_;
    QStringList order_;
    QHash<QString, QStringList> types_;
};

std::optional<DesktopApplications::Application> forExactType(const QString& type, Entries& entries,
                                                             const QList<KeyFile>& lists)
{
    // Defaults of all the lists come before any added association. An id that is not installed or
    // not usable passes the choice on to the next id, then to the next list.
    for (const KeyFile& list : lists) {
        for (const QString& id : listValue(list.value(QStringLiteral("Default Applications")).value(type))) {
            if (auto app = entries.application(id))
                return app;
        }
    }
    // Grows as the lists are walked. Since a list's removals are noted after its additions, they
    // block less important lists and the installed entries below, but not additions in the same
    // list.
    QSet<QString> removed;
    for (const KeyFile& list : lists) {
        for (const QString& id : listValue(list.value(QStringLiteral("Added Associations")).value(type))) {
            if (removed.contains(id))
                continue;
            if (auto app = entries.application(id))
                return app;
        }
        for (const QString& id : listValue(list.value(QStringLiteral("Removed Associations")).value(type)))
            removed.insert(id);
    }
    // With no choice made in the lists, the first installed entry that names the type itself is
    // taken, in folder order and then sorted by path.
    for (const QString& id : entries.ids()) {
        if (removed.contains(id) || !entries.lists(id, type))
            continue;
        if (auto app = entries.application(id))
            return app;
    }
    return std::nullopt;
}

} // namespace

std::optional<DesktopApplications::Application> DesktopApplications::forType(const QString& mimeType)
{
    if (mimeType.isEmpty())
        return std::nullopt;
    QList<KeyFile> lists;
    for (const QString& path : mimeAppsLists()) {
        if (QFileInfo::exists(path))
            lists << readKeyFile(path);
    }
    Entries entries;
    QStringList types{mimeType};
    const QMimeType known = QMimeDatabase().mimeTypeForName(mimeType);
    if (known.isValid()) {
        // Ancestors let a program for a general type serve a special one: a text editor registered
        // for text/plain can open C source. A type the database doesn't know is tried alone.
        types << known.aliases() << known.allAncestors();
        // The given name was an alias here, so the database's main name is tried before it.
        if (known.name() != mimeType)
            types.prepend(known.name());
    }
    // An alias passed in comes back among the aliases; the first place of each name is kept, and
    // so the order of preference.
    types.removeDuplicates();
    for (const QString& type : types) {
        if (auto app = forExactType(type, entries, lists))
            return app;
    }
    return std::nullopt;
}

QStringList DesktopApplications::commandFor(const Application& app, const QString& target)
{
    // Split as the rules say: blanks separate arguments; inside double
    // quotes a backslash keeps the next of " ` $ \ as it is.
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < app.exec.size(); ++i) {
        const QChar c = app.exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < app.exec.size()) {
                // The character after the backslash is taken as it is, so an escaped quote does
                // not end the quoted part.
                word += app.exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // Set at the quote itself, so that an empty pair of quotes still counts as an
            // argument.
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote makes the whole line unusable; the caller gets an empty list.
    if (quoted)
        return {};
    if (inWord)
        words << word;

    // The field codes: the target where the line takes a file or an
    // address, the icon, name and entry file where it asks for them, and
    // the codes the rules gave up dropped.
    QStringList command;
    // Codes are replaced after the split, so a target or name with blanks stays one argument:
    // "viewer %f" with "/tmp/a b.txt" gives two words, not three.
    for (const QString& w : words) {
        if (w == QLatin1String("%f") || w == QLatin1String("%F") || w == QLatin1String("%u")
            || w == QLatin1String("%U")) {
            command << target;
            continue;
        }
        if (w == QLatin1String("%i")) {
            // This code becomes two arguments, "--icon" and the icon's name, or none when the
            // entry has no icon.
            if (!app.icon.isEmpty())
                command << QStringLiteral("--icon") << app.icon;
            continue;
        }
        QString expanded;
        for (qsizetype i = 0; i < w.size(); ++i) {
            // A percent sign at the very end of a word has no code after it and is kept as text.
            if (w.at(i) != QLatin1Char('%') || i + 1 >= w.size()) {
                expanded += w.at(i);
                continue;
            }
            switch (w.at(++i).unicode()) {
            case '%':
                expanded += QLatin1Char('%');
                break;
            case 'f':
            case 'u':
                expanded += target;
                break;
            case 'c':
                expanded += app.name;
                break;
            case 'k':
                expanded += app.path;
                break;
            default:
                break; // %F %U %i inside a word, and the deprecated codes
            }
        }
        // A word made up only of dropped codes disappears, while one that was empty from the
        // start, written as two quotes, is passed on.
        if (!expanded.isEmpty() || w.isEmpty())
            command << expanded;
    }
    return command;
}

} // namespace plat
