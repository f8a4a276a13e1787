#pragma once

#include "platform/ui/ApplicationDelegate.h"

#include <memory>

namespace plat {
class Window;
}

// The application's delegate: start-up and life-cycle callbacks.
class vari_ziduAppDelegate : public plat::ApplicationDelegate {
public:
    vari_ziduAppDelegate();
    ~vari_ziduAppDelegate() override;

    bool didFinishLaunchingWithOptions(plat::Application* application, const QVariantMap& launchOptions) override;

    plat::Window* window() const { return window_.get(); }

private:
    std::unique_ptr<plat::Window> window_;
};
