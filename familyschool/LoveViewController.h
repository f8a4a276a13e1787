#pragma once

#include "services/textItem.h"

#include "app/base/NewestReply.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace plat {
class Button;
class View;
} // namespace plat

// The signed-in user's family numbers ("亲情号码"), at most five: the list,
// "添加" at the first free position, and for a tapped number a panel to
// edit, delete or have the service dial it.
class LoveViewController : public plat::ViewController,
                           public plat::TableViewDataSource,
                           public plat::TableViewDelegate {
    Q_OBJECT
public:
    LoveViewController();

    // The numbers listed under a first row "添加亲情号码" that adds one (the
    // form of the three-tab screen, which has no bar button for it).
    bool addRowOnTop = false;

    QList<textItem> loveDataArray;
    QPointer<plat::TableView> tableView;
    QPointer<plat::View> selectMainNumView; // the dimming layer, holding the panel
    QPointer<plat::View> selectNumView;     // the panel
    QStringList DataArray;                  // the number of the open panel
    plat::Button* editButton = nullptr;
    plat::Button* deleteButton = nullptr;
    plat::Button* dialButton = nullptr;

    void HttpRequest();
    void createTableView();
    void addClick();
    void handleSingleTapFrom();
    void onBack();
    void showMsg(const QString& text);

    // The first of "1" to "5" that no entry holds; none when all are taken.
    static QString firstFreePosition(const QList<textItem>& entries);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void setNav();
    void openPanel(const textItem& entry);
    void closePanel();
    void editeClick(const textItem& entry);
    void delectClick(const textItem& entry);
    void playClick(const textItem& entry);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
