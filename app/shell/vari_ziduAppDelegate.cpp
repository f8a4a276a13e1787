#include "vari_ziduAppDelegate.h"

vari_ziduAppDelegate::vari_ziduAppDelegate() = default;
vari_ziduAppDelegate::~vari_ziduAppDelegate() = default;

bool vari_ziduAppDelegate::didFinishLaunchingWithOptions(const QVariantMap&)
{
    // The phone's screen: 320 × 568 points.
    window_ = std::make_unique<QWidget>();
    window_->setFixedSize(320, 568);
    window_->setWindowTitle(QStringLiteral("vari_zidu"));
    window_->show();
    return true;
}
