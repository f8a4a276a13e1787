#pragma once

#include <QString>

// Inside the audio layer only: what the audio session does to the queues
// that run when the system takes the sound away.
namespace plat::audioqueues {

// An interruption began: every running queue stops.
void stopForInterruption();
// The input port `port` went away: input queues capturing from it stop.
void stopInputsFrom(const QString& port);

} // namespace plat::audioqueues
