/*
 * Lets the user pick a local file and sends it to a disk folder. A tapped row reaches previewFile,
 * which stores the path in the user defaults and asks for confirmation; clickedButtonAtIndex reads
 * it back and calls upload. The client takes no callback here: the end arrives as a notification,
 * and hideUploadingMsg removes the waiting box and shows the outcome.
 */
#include "netdisk/UploadNetdiskViewController.h"

#include "netdisk/StudyResClient.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

UploadNetdiskViewController::UploadNetdiskViewController(const QString& path, bool showRoot)
    : FolderViewController(path, showRoot)
{
}

void UploadNetdiskViewController::viewDidLoad()
{
    // The base goes first, so that the title and the left button set below are the ones that stay.
    FolderViewController::viewDidLoad();
    setTitle(QStringLiteral("选择上传"));
    auto* back = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("back.png")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    plat::NotificationCenter::defaultCenter().addObserver(
        this, StudyResClient::HideUploadingMsg,
        [this](const plat::Notification& notification) { hideUploadingMsg(notification.object); });
}

void UploadNetdiskViewController::backPage()
{
    dismissViewControllerAnimated(true);
}

void UploadNetdiskViewController::previewFile(int index)
{
    // The sheet answers later and carries just a button index, so the path is kept under this key
    // until then.
    plat::UserDefaults::standard().setObject(entryPath(index), QStringLiteral("UploadNetdiskFilePath"));
    auto* sheet = new plat::ActionSheet(QStringLiteral("上传文件"), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("确定")});
    // Shown over the navigation controller's view where there is one, so the sheet covers the bar
    // too.
    QWidget* over = navigationController() ? navigationController()->view() : view();
    sheet->showInView(over);
}

void UploadNetdiskViewController::clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex)
{
    if (buttonIndex != actionSheet->firstOtherButtonIndex())
        return;
    upload(plat::stringValue(plat::UserDefaults::standard().objectForKey(QStringLiteral("UploadNetdiskFilePath"))));
}

void UploadNetdiskViewController::upload(const QString& path)
{
    // The box must be up before the request starts, since the notification that ends the upload
    // hides it through waiting_.
    showUploadingMsg();
    StudyResClient::sharedClient().uploadfile(
        plat::stringValue(plat::UserDefaults::standard().objectForKey(QStringLiteral("fileid"))), path);
}

void UploadNetdiskViewController::showUploadingMsg()
{
    waiting_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    waiting_->setMode(plat::ProgressHUD::Mode::Indeterminate);
    waiting_->setLabelText(QStringLiteral("正在上传..."));
    waiting_->setRemoveFromSuperViewOnHide(true);
}

// The object is "succ", "failed" or the server's own text, which is shown as it is. The guarded
// pointer is null when no box was made or it is already gone; the message still appears.
void UploadNetdiskViewController::hideUploadingMsg(const QVariant& object)
{
    if (waiting_)
        waiting_->hide(true);
    const QString outcome = plat::stringValue(object);
    if (outcome == StudyResClient::Succeeded)
        showMsg(QStringLiteral("上传成功"));
    else if (outcome == StudyResClient::Failed)
        showMsg(QStringLiteral("上传失败"));
    else
        showMsg(outcome);
}

void UploadNetdiskViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}
