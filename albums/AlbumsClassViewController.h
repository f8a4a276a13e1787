#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class RefreshHeader;
}

// The albums of the signed-in user's class (type 0), or the user's own
// albums (type 1), with pull-to-refresh; an album opens its photo grid.
class AlbumsClassViewController : public plat::ViewController,
                                  public plat::TableViewDataSource,
                                  public plat::TableViewDelegate,
                                  public plat::RefreshComponentDelegate,
                                  public plat::TextFieldDelegate,
                                  public plat::TextViewDelegate {
    Q_OBJECT
public:
    AlbumsClassViewController();

    quint64 type = 0;

    plat::TableView* tableView = nullptr;
    plat::RefreshHeader* refreshHeaderView = nullptr;
    bool reloading = false;
    QList<ClassPhotoGetAlbumsModel> arrayList;
    quint64 currentClassId = 0;

    void viewDidLoad() override;
    // Shown again after a picture went into an album: the list loads anew.
    void viewWillAppear(bool animated) override;
    void getListDataWithClass(quint64 classId, quint64 page);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;

    // The new-album dialog: a name, a description and "取消" / "完成".
    plat::View* alertView = nullptr;
    plat::TextField* nameTextField = nullptr;
    plat::TextView* descriptionTextView = nullptr;
    void addAlbums();
    // "完成" (index 1) or "取消" (index 0); the dialog closes after either.
    void dialogButtonClicked(int buttonIndex);
    bool textFieldShouldReturn(plat::TextField* textField) override;
    bool shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range, const QString& text) override;

private:
    // Sends the dialog's album; answers false (after the alert) when the
    // name is empty.
    bool submitAlbum();
    void closeDialog();

    bool photosChanged_ = false;
};
