#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace plat {

// The desktop's applications as its menus know them: the desktop entries
// (.desktop files) under the XDG data folders, and the user's and the
// system's choices of an application for a kind of file (mimeapps.list
// under the XDG config and data folders). Read afresh on every question, so
// an application installed meanwhile counts.
class DesktopApplications {
public:
    struct Application {
        QString id;   // the desktop entry's id ("org.example.Writer.desktop")
        QString path; // its file
        QString name;
        QString icon;
        QString exec; // the Exec line, field codes left in
    };

    // The application that opens files of `mimeType` (or, without one, of a
    // kind it is a special case of): the default set for the kind, else one
    // associated with it, else the first entry that lists it, where the
    // user took away no association. An entry that must run in a terminal
    // (Terminal=true) is passed over: the app starts no terminal.
    static std::optional<Application> forType(const QString& mimeType);

    // The program and its arguments that open `target` (a file path or an
    // address) with `app`: its Exec line split as the desktop-entry rules
    // say, the target put in place of its field code as one argument, never
    // passed through a shell. Empty when the line cannot be read.
    static QStringList commandFor(const Application& app, const QString& target);
};

} // namespace plat
