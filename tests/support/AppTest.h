#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace plat {
class Application;
}

namespace testsupport {

// A list that shares no storage with `list`. Made under the lock of the
// thread that keeps `list`, it can be read later while that thread changes
// its own: a plain copy shares the storage and would copy it out only when
// first changed, reading the other thread's list without the lock.
template <typename T>
QList<T> ownCopy(const QList<T>& list)
{
    return QList<T>(list.cbegin(), list.cend());
}

// Base fixture: every test gets a fresh app home (Documents, Library, tmp)
// and photo album (<home>/Pictures), removed afterwards. CTest runs each test
// in its own process; run whole, one process runs them all, and the
// process-wide objects that keep something of the home follow it when it
// moves (AppFolders::whenHomeMoves), as a fresh launch would find them.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString homePath() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

// The process's application made anew: not launched, no delegate, nothing
// scheduled, as a test run in its own process finds it. For fixtures that
// launch the application, so they pass in any order within one process.
plat::Application* freshApplication();

// Runs the Qt event loop until `condition` holds or `timeoutMs` passes
// (longer in a sanitizer's build); answers whether the condition held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the Qt event loop for `ms` milliseconds.
void spinFor(int ms);

// The repository's root (for fixtures under tests/).
QString sourceDir();

// The Python 3 that tests start: the system's own when there is one, since a
// version manager's shim found first on PATH costs seconds at every start.
// Empty when there is none.
QString pythonExecutable();

} // namespace testsupport
