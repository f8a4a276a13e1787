#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

#include <QList>

#include <functional>

namespace plat {
class Button;
class Label;
} // namespace plat

// The album chooser of the upload screen: a box over the window listing
// the class albums the signed-in user created, with "取消" under it.
// Choosing a row hands the album to the choose block and closes the box.
class AlbumFolderChooseView : public plat::View, public plat::TableViewDataSource, public plat::TableViewDelegate {
    Q_OBJECT
public:
    using ChooseBlock = std::function<void(const ClassPhotoGetAlbumsModel& album)>;

    // Builds the chooser, shows it over the key window and loads the albums.
    static AlbumFolderChooseView* animateShowFolder(ChooseBlock chooseBlock);
    // The chooser on screen, if any.
    static AlbumFolderChooseView* current();

    QList<ClassPhotoGetAlbumsModel> arrayList;
    plat::TableView* tableView = nullptr;
    plat::View* contentView = nullptr; // the box
    plat::Button* cancelButton = nullptr;
    ChooseBlock chooseBlock;

    void getFolder();
    void reloadTheTableView();
    void close();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void layoutSubviews() override;

private:
    AlbumFolderChooseView();
    ~AlbumFolderChooseView() override;
};
