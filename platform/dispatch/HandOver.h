#pragma once

#include <functional>

class QObject;
class QThreadPool;

namespace plat {

// The hand-overs of work from one thread to another that the thread
// sanitizer is told of. Qt's event queue and thread pool pass work on under
// a lock of their own that it cannot see; in such a build these tell it, so
// what the caller did before handing the work over stays ordered before the
// work, and any other race of the work is still reported. In other builds
// they are the plain Qt calls.

// Runs `task` on a thread of `pool`.
void startOnPool(QThreadPool& pool, std::function<void()> task);

// Runs `call` on the thread of `receiver`, from its event loop; dropped if
// the receiver is gone by then.
void postTo(QObject* receiver, std::function<void()> call);

} // namespace plat
