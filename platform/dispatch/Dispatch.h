#pragma once

// Queues and delays, the way the app hands work between threads:
//   plat::mainQueue()    the GUI thread's event loop
//   plat::globalQueue()  a shared pool of background threads, no order
//   plat::SerialQueue    one thread of its own, tasks in FIFO order
//   plat::after()        a delayed call on the main queue
//   plat::Timer          repeating or one-shot timers (Timer.h)
// Process-wide objects and once-only set-up need no helper of ours: a
// function-local static, whose first use initialises it on one thread
// while others wait (`static T* const instance = new T; return *instance;`,
// made on first use and kept for the process; or `static const bool done =
// [] { ...; return true; }();`), is what the platform's once-guards amount to.

#include <QObject>
#include <QString>

#include <functional>

namespace plat {

using Task = std::function<void()>;

// True on the thread that runs the application's event loop.
bool isMainThread();

class MainQueue {
public:
    // Runs `task` later on the GUI thread; tasks run in the order they were
    // posted, whichever threads posted them.
    void async(Task task) const;
    // Runs `task` on the GUI thread and waits for it; inline when already
    // there. Never call it from a thread the main thread is waiting on.
    void sync(Task task) const;
};
const MainQueue& mainQueue();

class GlobalQueue {
public:
    // Runs `task` on a background thread of the shared pool; once the
    // application and its pool are gone, here and now.
    void async(Task task) const;
};
const GlobalQueue& globalQueue();

// Runs `task` on the main queue after `ms` milliseconds; nothing happens if
// `context` (when given) is destroyed first. Callable from any thread.
void after(int ms, Task task, QObject* context = nullptr);

// Runs a task and keeps an exception it throws from unwinding through the
// event loop (which would end the process); the failure is logged.
void runGuarded(const Task& task, const char* where);

} // namespace plat
