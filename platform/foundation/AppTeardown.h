#pragma once

#include <functional>

class QObject;

namespace plat {

// Runs `hook` on the main thread when the application object is being
// destroyed, while Qt still works, unless `owner` is gone by then. For
// process-wide objects that are never destroyed themselves but hold work that
// must not outlive the application (network managers with their own thread).
void atApplicationTeardown(QObject* owner, std::function<void()> hook);

} // namespace plat
