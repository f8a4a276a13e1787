#pragma once

#include <QVariantMap>
#include <QWidget>

#include <memory>

// The application's delegate: start-up and life-cycle callbacks.
class vari_ziduAppDelegate {
public:
    vari_ziduAppDelegate();
    ~vari_ziduAppDelegate();

    bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions);

    QWidget* window() const { return window_.get(); }

private:
    std::unique_ptr<QWidget> window_;
};
