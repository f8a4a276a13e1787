#pragma once

#include <QString>

namespace plat {

// What the platform tells about the device the app runs on.
class Device {
public:
    // The per-vendor identifier: a random UUID in its 36-character
    // upper-case form, made at first use and kept in the app's Library
    // folder, so it stays the same for the app's home until it is removed.
    static QString identifierForVendor();
};

} // namespace plat
