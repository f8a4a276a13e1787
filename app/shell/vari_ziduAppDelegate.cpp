#include "vari_ziduAppDelegate.h"

#include "platform/ui/Window.h"

vari_ziduAppDelegate::vari_ziduAppDelegate() = default;
vari_ziduAppDelegate::~vari_ziduAppDelegate() = default;

bool vari_ziduAppDelegate::didFinishLaunchingWithOptions(plat::Application*, const QVariantMap&)
{
    window_ = std::make_unique<plat::Window>();
    window_->setBackgroundColor(QColor(255, 255, 255));
    window_->makeKeyAndVisible();
    return true;
}
