/*
 * Answers a request for the current place at once with an empty list.
 */
#include "chat/socketchat/TavoLocationHelper.h"

void TavoLocationHelper::getCurrentGeolocationsCompled(const Completion& completion)
{
    if (completion)
        completion({});
}
