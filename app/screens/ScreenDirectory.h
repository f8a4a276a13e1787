#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

namespace plat {
class ViewController;
}

// Screens that a screen opens although they live in a folder built above its
// own (the family-school tab's tiles open the albums, the class feed and the
// net disk, which stand on the chat screens, which open family-school
// notices). The shell registers a maker for each at start-up; a screen asks
// for one by its class name, with the properties the new screen takes
// (named as the screen's setters name them), and shows what it gets.
class ScreenDirectory {
public:
    using Maker = std::function<plat::ViewController*(const QVariantMap& properties)>;

    static void registerMaker(const QString& className, Maker maker);
    // A new screen of that class, or nullptr (logged) when no maker is known.
    static plat::ViewController* make(const QString& className, const QVariantMap& properties = {});
};
