#pragma once

#include "platform/foundation/Location.h"

#include <QList>
#include <QVariantMap>

#include <functional>

// A place found for a position: its address fields ("FormattedAddressLines"
// a list of lines) and the position.
struct TavoPlacemark {
    QVariantMap addressDictionary;
    plat::Location location;
};

// Finds the place the phone is at. This machine has no location service, so
// it always answers no place.
class TavoLocationHelper {
public:
    using Completion = std::function<void(const QList<TavoPlacemark>& placemarks)>;
    void getCurrentGeolocationsCompled(const Completion& completion);
};
