#pragma once

#include <functional>

class QObject;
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

} // namespace plat
