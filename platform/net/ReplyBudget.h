#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace plat::detail {

// One arriving reply's part in the budget of all replies held in memory
// (ReplyLimits::inMemoryBudgetBytes()). Made by the reply's transfer and
// used on its thread; the budget calls it back on that thread.
struct ReplyShare {
    QObject* owner = nullptr;      // its calls run on this one's thread, never after it went
    std::function<void()> giveWay; // it stopped moving while others wait: it fails
    std::function<void()> retry;   // memory came back while it waited: it asks again
    // Its place among the replies: one asked before it is older. Given at
    // its first ask unless set before (a picture asked again keeps its
    // place).
    quint64 order = 0;
    // Why it was chosen to give way (read on its thread once told).
    enum class Yield { None, Silent, Slow, ToOthers };
    Yield yielded = Yield::None;
    // Under the budget's lock:
    qint64 held = 0;
    qint64 wanted = 0;  // while it waits: the bytes it asked for
    qint64 movedAt = 0; // the bytes all replies had brought when its own last came
    qint64 brought = 0; // its own bytes so far
    // What it had brought when the reply waiting longest last looked, and
    // that one's turn then.
    qint64 broughtAtLook = 0;
    const ReplyShare* lookedBy = nullptr;
    int lookedAt = -1;
    // While it waits: what all replies had brought when it began to, and
    // how many turns of its timer it asked again since.
    qint64 waitedFrom = 0;
    int turns = 0;
    bool waiting = false; // paused until memory comes back
    bool gone = false;    // chosen to give way
    bool counted = false; // listed in the budget
    bool whole = false;   // every byte of it came; it waits only to be handed over
    // Bytes no screen waits on (a picture held for want of disk): it takes
    // room only while half the budget stays free, and never ahead of a
    // reply that waits, so a screen's reply finds room beside any number
    // of them. Set before it first asks.
    bool background = false;
};

// The bytes every reply holds in memory, counted together: arriving bodies
// by their shares, finished ones (waiting to be parsed or decoded) in the
// total only, until they are let go. Honest work is held back, not failed:
// a reply whose next bytes would pass the budget waits, paused, until
// memory is given back, in the order they asked (none passes one that
// waits before it; background bytes come after every other reply that
// waits); its time-outs run on meanwhile. Only a reply that alone cannot
// fit fails, and one that stopped moving (a silent server's) gives way
// when others wait for its room. A reply is judged by its bytes, never by
// a clock its thread may not have had: silent when not one byte of it came
// while a reply that waits asked again a few times (however slowly its
// bytes come otherwise). Background bytes (pictures held for want of disk)
// are held only by replies that use them: while a reply waits, one that
// brought less than an eighth of the room it holds (and less than a step
// of room) over a turn of the reply waiting longest gives way, whatever it
// announced, so trickling pictures hold no others'. When all that holds
// background room waits, the one of those replies holding most (the
// youngest of equals) gives its room up to the others and asks again from
// the start in its turn: a picture that does not fit now waits, and only
// one that alone cannot fit fails.
// Any thread.
class ReplyBudget {
public:
    // GiveWay: a background share gives its room up to the others (all
    // that holds room waits, and it holds most): it asks again from the
    // start, in its turn.
    enum class Answer { Granted, Wait, TooLarge, GiveWay };
    // Counts `bytes` more for the share if they fit; otherwise the share
    // waits (its retry comes once memory may be there) or is too large.
    // A waiting share asks again on a turn of its own timer (`turn`), or
    // when told memory may be there.
    static Answer request(ReplyShare& share, qint64 bytes, bool turn = false);
    // Counts bytes that are in memory already, whatever the budget (room
    // held by silent replies gives way, as for request()).
    static void force(ReplyShare& share, qint64 bytes);
    // `bytes` of its body came: it is moving.
    static void moved(ReplyShare& share, qint64 bytes);
    // Its body came whole, and is yet to be handed over (a sink still takes
    // its last bytes): from now on it is never judged silent.
    static void arrivedWhole(ReplyShare& share);
    // It stops waiting without bytes (it ended, or no longer asks).
    static void stopWaiting(ReplyShare& share);
    // Its body came whole, `keep` bytes of it, and leaves the share, still
    // counted (room asked for and not used goes back): the bytes to give
    // back with release() once the body is let go.
    static qint64 handOver(ReplyShare& share, qint64 keep);
    // The share's bytes leave the count, and the share the budget.
    static void drop(ReplyShare& share);
    // A finished body was let go.
    static void release(qint64 bytes);
    static qint64 total();
    // How often a waiting reply asks again.
    static int retryMs();
    static int waiting();
    // The most total() reached since the last call (which it starts anew).
    static qint64 takeMost();
    // A place among the replies (ReplyShare::order), younger than every
    // one given before.
    static quint64 nextOrder();
};

} // namespace plat::detail
