#pragma once

#include "netdisk/FolderViewController.h"

#include "platform/ui/ActionSheet.h"

#include <QPointer>

namespace plat {
class ProgressHUD;
}

// "选择上传": the folder browser whose file rows offer to upload the file to
// the disk folder kept under "fileid"; the end of the upload comes as the
// notification "hideUploadingMsg".
class UploadNetdiskViewController : public FolderViewController, public plat::ActionSheetDelegate {
    Q_OBJECT
public:
    UploadNetdiskViewController(const QString& basePath, bool showRootAndUpperlayer);

    void previewFile(int index) override;
    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;
    void upload(const QString& path);
    void showUploadingMsg();
    void hideUploadingMsg(const QVariant& object);
    void showMsg(const QString& text);
    void backPage();

protected:
    void viewDidLoad() override;

private:
    QPointer<plat::ProgressHUD> waiting_;
};
