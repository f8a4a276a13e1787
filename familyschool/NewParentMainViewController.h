#pragma once

#include "familyschool/ItemView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace plat {
class ScrollView;
}

// The family-school tab: a "家校圈" strip that opens the class feed (with a
// red dot while class-dynamics notices are unread) above a grid of tiles
// that open the family-school screens and those of the albums, net disk,
// information and activities. Teachers and parents get different grids.
class NewParentMainViewController : public plat::ViewController, public MainViewDelegate, public CenterViewDelegate {
    Q_OBJECT
public:
    NewParentMainViewController();
    ~NewParentMainViewController() override;

    plat::ScrollView* scroll = nullptr;
    QPointer<plat::View> topView;
    // The message class of the last compose or inbox tile tapped ("1"
    // office, "2" interaction); none before.
    QString sendType;

    // The tiles in grid order (blank ones included).
    QList<ItemView*> tiles() const { return tiles_; }
    // The strip's button and its red dot (current strip).
    plat::Button* stripButton() const { return stripButton_; }
    plat::ImageView* redDot() const { return redDot_; }

    void createScrollView();
    void createTopView();
    void createMainView();
    void quanClick();
    void reloadTableData();

    void mainViewClickIndex(int index) override;
    void centerViewClickIndex(int) override {}

    // Whether the signed-in user counts as a teacher (user_id equals the
    // chat user id).
    static bool isTeacher();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void push(plat::ViewController* screen);
    void openCompose(const QString& messageClass);
    void openInbox(const QString& messageClass);

    QList<ItemView*> tiles_;
    QPointer<plat::Button> stripButton_;
    QPointer<plat::ImageView> redDot_;
};
