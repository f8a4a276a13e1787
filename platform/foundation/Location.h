#pragma once

#include <QtGlobal>

namespace plat {

// A place on the earth, in degrees (the phone platform's location record,
// without the accuracy and altitude that nothing here reads).
struct Location {
    double latitude = 0;
    double longitude = 0;

    bool operator==(const Location&) const = default;
};

} // namespace plat
