#pragma once

#include <QObject>
#include <QPointer>

namespace plat {

// A delegate or data-source reference that never dangles. Delegates are
// plain abstract classes; when the object behind one is also a QObject (a
// view controller, usually) the reference clears itself when that object is
// destroyed, the way a weak reference does on the phone.
template <typename T>
class WeakDelegate {
public:
    WeakDelegate() = default;
    WeakDelegate(T* target) { reset(target); } // NOLINT: assignable from a plain pointer

    void reset(T* target)
    {
        target_ = target;
        guard_ = target ? dynamic_cast<QObject*>(target) : nullptr;
        guarded_ = guard_ != nullptr;
    }
    WeakDelegate& operator=(T* target)
    {
        reset(target);
        return *this;
    }

    T* get() const
    {
        if (guarded_ && guard_.isNull())
            return nullptr;
        return target_;
    }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* target_ = nullptr;
    QPointer<QObject> guard_;
    bool guarded_ = false;
};

} // namespace plat
