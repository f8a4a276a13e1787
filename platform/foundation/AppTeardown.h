#pragma once

#include <functional>

class QObject;
class QThread;
class QThreadPool;

namespace plat {

// Runs `hook` on the main thread when the application object is being
// destroyed, while Qt still works, unless `owner` is gone by then. For
// process-wide objects that are never destroyed themselves but hold work that
// must not outlive the application (network managers with their own thread).
void atApplicationTeardown(QObject* owner, std::function<void()> hook);

// A thread pool of the process's own, never destroyed itself: at the
// application's teardown, once every hook above has run (so nothing feeds
// it any more), it finishes the tasks it holds and its threads end. No
// worker is then left running, or half torn down, while the process exits.
void joinAtApplicationTeardown(QThreadPool* pool);

// A thread of the process's own with an event loop, never destroyed itself:
// at the application's teardown (in order with the hooks above) its loop
// quits and it ends. Called before each start of the thread.
void joinAtApplicationTeardown(QThread* thread);

// The calling thread is a worker of `pool` (startOnPool says so before each
// task; only the first call of a thread costs anything).
void noteWorkerOf(QThreadPool* pool);

// Qt counts a thread as finished before its thread-local objects are
// destroyed and the system lets it go, so a join of the above waits on until
// the system's thread is gone too (bounded): the process then really holds
// no thread of the platform's once its application went.

} // namespace plat
