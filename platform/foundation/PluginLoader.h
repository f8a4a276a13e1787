#pragma once

#include <QObject>
#include <QString>

namespace plat {

// Parts of the platform that bring large libraries with them (the browser
// engine, Qt Multimedia) live in plugins of their own that their first use
// loads, so a process maps those libraries only once it needs them and a
// machine without them still starts the app.
//
// Loads the plugin file `environmentVariable` names, else `builtPath` (the
// one built with the app), and answers its root object as `Interface`.
// A missing file or one of another kind answers null, with a warning that
// names `what` and the reason; a loaded one stays for the process. Callers
// load once and keep the answer.
QObject* loadPluginRoot(const QString& what, const char* environmentVariable, const QString& builtPath,
                        const char* interfaceId);

template <class Interface>
Interface* loadPlugin(const QString& what, const char* environmentVariable, const QString& builtPath)
{
    return qobject_cast<Interface*>(
        loadPluginRoot(what, environmentVariable, builtPath, qobject_interface_iid<Interface*>()));
}

} // namespace plat
