#pragma once

#include "platform/net/HostLookup.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mqtt::net {

// The connect to one of a host's addresses, as one lookup found them. A
// silent address (its SYNs dropped) must not hold the others up, and a
// broken family (IPv6 without a route beyond the first hop) must not hold up
// the other: the addresses of the first one's family are tried in turn, and
// those of the other family in turn beside them, starting
// kOtherFamilyDelayMs later (at once when the first family has failed
// meanwhile). Each attempt gets its share of the time left: the time left
// divided by the addresses its family still has. The first connection made
// wins; the other attempts are closed. Never waits: the owner calls step()
// whenever a descriptor turned writable or the next due moment came.
// Times are the caller's clock, in milliseconds.
class ConnectRace {
public:
    static constexpr int64_t kOtherFamilyDelayMs = 250;

    ConnectRace(std::vector<plat::HostLookup::Address> addresses, int userTimeoutMs, int64_t startMs,
                int64_t deadlineMs);
    ~ConnectRace();
    ConnectRace(const ConnectRace&) = delete;
    ConnectRace& operator=(const ConnectRace&) = delete;

    enum class Outcome { Pending, Connected, Failed };
    // Ends the attempts that failed or used up their share and starts the
    // ones due by `nowMs`. Connected: `fd` is the connection made (the race
    // lets go of it), `winner` its address. Failed: every address failed or
    // the deadline passed.
    Outcome step(int64_t nowMs, int& fd);

    // The attempts under way, to wait on for writability.
    std::vector<int> descriptors() const;
    // Milliseconds from `nowMs` to the next moment step() has work without a
    // descriptor turning writable (a share used up, the other family's start).
    int64_t msToNextDue(int64_t nowMs) const;
    // Connects started so far.
    int attempts() const { return attempts_; }
    // The errno value of the last attempt that failed (0: none failed).
    int lastError() const { return lastError_; }
    const std::optional<plat::HostLookup::Address>& winner() const { return winner_; }

private:
    struct Family {
        std::vector<plat::HostLookup::Address> addresses;
        size_t next = 0;     // the next address to try
        int fd = -1;         // the attempt under way
        size_t tried = 0;    // the address of that attempt
        int64_t endsAt = 0;  // the end of its share
        int64_t startAt = 0; // when the family may begin
        bool done() const { return fd < 0 && next >= addresses.size(); }
    };

    void startNext(Family& family, int64_t nowMs);
    void endAttempt(Family& family, int error);

    Family families_[2];
    const int userTimeoutMs_;
    const int64_t deadlineMs_;
    int attempts_ = 0;
    int lastError_ = 0;
    std::optional<plat::HostLookup::Address> winner_;
};

// The addresses in the order to try them: as the lookup gave them, except
// that `preferred` (the address that answered last time), when among them,
// comes first, and its family with it.
std::vector<plat::HostLookup::Address>
preferringLastAnswered(std::vector<plat::HostLookup::Address> addresses,
                       const std::optional<plat::HostLookup::Address>& preferred);

} // namespace mqtt::net
