/*
 * Test screen that turns five life-cycle callbacks into log lines; screens given the same list
 * leave their calls interleaved in the order they ran.
 */
#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

// A screen that writes every life-cycle call into a shared log as
// "<name>.<call>".
class RecordingController : public plat::ViewController {
public:
    RecordingController(const QString& name, QStringList* log) : name_(name), log_(log) {}

    const QString& name() const { return name_; }

protected:
    void viewDidLoad() override { note("viewDidLoad"); }
    void viewWillAppear(bool) override { note("viewWillAppear"); }
    void viewDidAppear(bool) override { note("viewDidAppear"); }
    void viewWillDisappear(bool) override { note("viewWillDisappear"); }
    void viewDidDisappear(bool) override { note("viewDidDisappear"); }

private:
    void note(const char* call) { log_->append(name_ + '.' + call); }

    QString name_;
    // Borrowed, not owned: the list has to outlive the screen, since the callbacks above append to
    // it.
    QStringList* log_;
};
