/*
 * Builds a page's own top bar and keeps the navigation controller's bar out of the way.
 * viewDidLoad() creates the strip, back button and title; the appear and disappear steps then hide
 * and restore the controller's bar as the page comes and goes. The navigation controller may be
 * absent, so each use checks for it. Overrides of these steps need to call the base version, or
 * the bars get out of step.
 */
#include "app/screens/BaseViewController.h"

#include "app/base/AppLog.h"
#include "app/screens/SystemVersion.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

BaseViewController::BaseViewController() = default;

BaseViewController::~BaseViewController()
{
    // Subclasses that observe notifications rely on this.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void BaseViewController::setTitle(const QString& title)
{
    // Before viewDidLoad() there is no label yet; the title kept by the base class is copied into
    // it there.
    plat::ViewController::setTitle(title);
    if (titleLabel)
        titleLabel->setText(title);
}

void BaseViewController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    const bool newSystem = SystemVersion::isNewSystem();
    const int width = plat::screenBounds().width();

    if (plat::NavigationController* nav = navigationController()) {
        // A swipe from the left edge still goes back although the bar is hidden.
        if (newSystem)
            nav->setInteractivePopGestureEnabled(true);
        nav->setNavigationBarHidden(true, false);
    }
    if (newSystem)
        plat::Application::sharedApplication()->setStatusBarStyle(plat::Application::StatusBarStyle::LightContent);

    // On a new system the strip is 20 taller (64 against 44), and the button and title sit 20
    // lower, at 20 and 25 instead of 0 and 5.
    navigationBG = new plat::ImageView(QRect(0, 0, width, newSystem ? 64 : 44), nullptr);
    navigationBG->setBackgroundColor(plat::Color::rgb(96, 205, 246));
    // The back button is a child of this image view and would get no taps with interaction off.
    navigationBG->setUserInteractionEnabled(true);
    view()->setBackgroundColor(plat::Color::white());
    view()->addSubview(navigationBG);

    backBtn = new plat::Button(plat::Button::Type::Custom);
    backBtn->setFrame(QRect(0, newSystem ? 20 : 0, 51, 41));
    backBtn->setImageEdgeInsets(plat::EdgeInsets{10, 20, 10, 10});
    backBtn->setBackgroundColor(plat::Color::clear());
    backBtn->setImage(plat::Image::named("title_btn_back"));
    // The lambda makes a virtual call, so a subclass's backBtnClicked() runs here.
    backBtn->addTarget([this] { backBtnClicked(); });
    navigationBG->addSubview(backBtn);

    titleLabel = new plat::Label(QRect(20, newSystem ? 25 : 5, width - 40, 34));
    titleLabel->setFont(plat::Font::boldSystemFont(19));
    titleLabel->setTextColor(plat::Color::white());
    titleLabel->setBackgroundColor(plat::Color::clear());
    titleLabel->setTextAlignment(Qt::AlignHCenter);
    titleLabel->setText(title());
    view()->addSubview(titleLabel);
}

void BaseViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // viewWillDisappear() showed the bar again when this page left the screen, so returning must
    // hide it anew.
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void BaseViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void BaseViewController::backBtnClicked()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void BaseViewController::didReceiveMemoryWarning()
{
    qCInfo(lcApp, "%s  ======  didReceiveMemoryWarning", metaObject()->className());
}
