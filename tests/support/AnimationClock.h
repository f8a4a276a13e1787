#pragma once

#include <QAnimationDriver>

namespace testsupport {

// Qt's animations (a view's slide) on the test's clock: while one of these
// lives, they move only when advance() says, by the time it says, so what
// a slide shows midway does not hang on how busy the machine is.
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    void advance(int ms)
    {
        elapsed_ += ms;
        QAnimationDriver::advance();
    }
    qint64 elapsed() const override { return elapsed_; }

protected:
    // The animation system counts from where the clock stood at the start.
    void start() override
    {
        elapsed_ = 0;
        QAnimationDriver::start();
    }

private:
    qint64 elapsed_ = 0;
};

} // namespace testsupport
