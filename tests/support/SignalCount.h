#pragma once

#include <QObject>

namespace testsupport {

// How often an object sent a signal while this lived.
class SignalCount : public QObject {
public:
    template <typename Sender, typename Signal>
    SignalCount(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, [this] { ++count_; });
    }
    qsizetype size() const { return count_; }

private:
    qsizetype count_ = 0;
};

} // namespace testsupport
