#pragma once

#include <QtGlobal>

// The requests of one list a screen shows, numbered as they are sent, so
// that it applies only the answer to the newest: two requests of one list
// travel on their own connections, and an earlier one may be answered after
// a later one; its older list must not replace the newer.
//
//     const quint64 ticket = listAsked_.ask();
//     client.getList([self, ticket](...) {
//         if (!self || !self->listAsked_.answered(ticket))
//             return; // a later request is on its way, or was applied
//         ...
//     });
class NewestReply {
public:
    // The ticket of a request about to be sent; every earlier ticket stops
    // being the newest.
    quint64 ask() { return ++asked_; }
    // The answer (or the failure) of `ticket` came: true when it is the
    // newest request's, the one to show; an older one's is to be dropped.
    bool answered(quint64 ticket)
    {
        if (ticket != asked_)
            return false;
        answered_ = ticket;
        return true;
    }
    // Whether the newest request's answer is still to come (a page more is
    // not asked then: it would be asked of a list about to change).
    bool waiting() const { return answered_ != asked_; }

private:
    quint64 asked_ = 0;
    quint64 answered_ = 0;
};
