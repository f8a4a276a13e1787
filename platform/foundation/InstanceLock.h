#pragma once

#include <QString>

namespace plat {

// One running app per home: an exclusive lock on a file in the home, held
// while the object lives. The kernel lets go of it when the process ends in
// any way, so a crash leaves nothing stale behind. The holder writes its
// process id into the file, for the message of a start that is refused.
class InstanceLock {
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock unless another process holds it; true when held.
    bool tryLock();
    // The process id the holder wrote, when tryLock() was refused ("" when
    // unknown).
    QString holder() const { return holder_; }
    QString path() const { return path_; }

private:
    QString path_;
    QString holder_;
    int fd_ = -1;
};

} // namespace plat
