/*
 * Drives the settings screen through its table, tapping rows as a user would, and checks where
 * each tap leads: to another screen, an emptied picture cache or a sign-out. The tests all begin
 * with open(), which signs in before the screen is made. Results are read outside the screen as
 * well, from the navigation stack, the disk cache, the login record, the chat manager and the
 * stored users. A pushed screen or an alert is expected as soon as the tap returns; only the end
 * of the cleaning is waited for.
 */
#include "app/base/LoginUserUtil.h"
#include "app/shell/AbouttViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/resetpasswordViewController.h"
#include "app/shell/setTableViewController.h"
#include "im/IMServerManager.h"
#include "services/SUserDB.h"
#include "tests/app_shell/PersonalCentreTest.h"
#include "tests/app_shell/Screenshots.h"

#include "platform/net/ImageDownloader.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TableAlertView.h"
#include "platform/ui/TableViewCell.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

class SettingsTest : public PersonalCentreTest {
protected:
    setTableViewController* open()
    {
        signIn();
        return show(new setTableViewController());
    }
};

TEST_F(SettingsTest, ShowsItsFourRowsAndOpensThePasswordAndAboutScreens)
{
    setTableViewController* s = open();
    EXPECT_EQ(s->title(), QStringLiteral("设置"));
    plat::TableView* table = s->tableView();
    ASSERT_EQ(table->numberOfSections(), 2);
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    ASSERT_EQ(table->numberOfRowsInSection(1), 1);
    // The leading spaces belong to the texts: they are compared exactly, so changing a row's
    // indent fails here too.
    const QList<std::pair<plat::IndexPath, QString>> rows{{{0, 0}, "    重置密码"},
                                                          {{0, 1}, "    清空缓存"},
                                                          {{0, 2}, "    关于"},
                                                          {{1, 0}, "                        退出登录"}};
    for (const auto& [path, text] : rows) {
        plat::TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr) << qPrintable(text);
        EXPECT_EQ(cell->textLabel()->text(), text);
        const bool disclosed = cell->accessoryType() == plat::TableViewCellAccessoryType::DisclosureIndicator;
        // Only the password row carries the arrow. The about row pushes a screen as well, yet is
        // expected without one.
        EXPECT_EQ(disclosed, path.section == 0 && path.row == 0) << qPrintable(text);
    }
    // A label can hold its text and still not be painted, so the rendered picture is checked at
    // each label too.
    const QImage picture = plat::snapshot(window.get());
    EXPECT_TRUE(picture.save(screenshotFolder() + "/settings.png"));
    for (const auto& [path, text] : rows)
        EXPECT_GT(inkOf(picture, table->cellForRowAtIndexPath(path)->textLabel()), 20) << qPrintable(text);

    ASSERT_TRUE(table->tapRowAtIndexPath({0, 0}));
    ASSERT_NE(top<resetpasswordViewController>(), nullptr);
    // Brings the settings screen back to the top, without an animation to wait for, before the
    // next row is tapped.
    nav->popViewControllerAnimated(false);
    ASSERT_TRUE(table->tapRowAtIndexPath({0, 2}));
    ASSERT_NE(top<AbouttViewController>(), nullptr);
    EXPECT_EQ(table->indexPathsForSelectedRows().size(), 0);
}

TEST_F(SettingsTest, EmptyingTheCachesTwiceRemovesStoredPicturesAndReportsEachTime)
{
    setTableViewController* s = open();
    // Nothing is downloaded: the address only yields the path at which the cache would keep this
    // picture.
    const QString stored = plat::ImageDownloader::shared().diskCachePath(QUrl("http://127.0.0.1:1/a.png"));
    // QSaveFile does not create missing folders, so the cache folder has to exist before open().
    QDir().mkpath(QFileInfo(stored).absolutePath());
    QSaveFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("picture");
    // The file appears under its final name only with commit(); until then there would be nothing
    // for the cleaning to remove.
    ASSERT_TRUE(file.commit());

    // Reads the texts afresh on each call, because the same check is repeated until they change.
    auto messages = [&] {
        QStringList texts;
        for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(s->view()))
            texts << hud->labelText();
        return texts;
    };
    ASSERT_TRUE(s->tableView()->tapRowAtIndexPath({0, 1}));
    // The second tap finds the picture already gone and the first message still up; it must add a
    // message of its own.
    ASSERT_TRUE(s->tableView()->tapRowAtIndexPath({0, 1}));
    EXPECT_EQ(messages(), (QStringList{"正在清理缓存", "正在清理缓存"}));
    EXPECT_FALSE(QFileInfo::exists(stored));
    ASSERT_TRUE(testsupport::waitUntil([&] { return messages().count("清理完毕") == 2; }));
}

TEST_F(SettingsTest, SigningOutAsksThenShowsTheLoginPageAndSignsChatOutClearingNothing)
{
    setTableViewController* s = open();
    {
        // The block ends the life of db before the screen is used. The saved user is the one
        // looked for in the login page's list at the end.
        SUserDB db;
        db.createDataBase();
        SUser user;
        user.name = "wanglaoshi";
        db.saveUser(user);
    }
    ASSERT_TRUE(LoginUserUtil::writeDictionaryToPlist(teacherReply()));
    // Kept as read back from the store, so that the later comparison is between two reads of the
    // same kind.
    const QVariantMap record = LoginUserUtil::readDictionartFromPlist().value_or(QVariantMap());
    IMServerManager::sharedInstance().setImLoginedForTesting();

    // "取消" changes nothing.
    ASSERT_TRUE(s->tableView()->tapRowAtIndexPath({1, 0}));
    EXPECT_EQ(takeAlert(0), QStringLiteral("警告|确定注销?|取消,确定"));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_TRUE(IMServerManager::sharedInstance().isImLogined());
    EXPECT_FALSE(LoginUserUtil::isSignedOut());

    ASSERT_TRUE(s->tableView()->tapRowAtIndexPath({1, 0}));
    ASSERT_NE(plat::AlertView::current(), nullptr);
    // Makes sure that index 1 is the confirming button before takeAlert(1) presses it.
    EXPECT_EQ(plat::AlertView::current()->buttonTitleAtIndex(1), QStringLiteral("确定"));
    takeAlert(1);
    auto* login = qobject_cast<LoginPageViewController*>(nav->presentedViewController());
    ASSERT_NE(login, nullptr);
    EXPECT_FALSE(IMServerManager::sharedInstance().isImLogined());
    EXPECT_TRUE(LoginUserUtil::isSignedOut());
    EXPECT_EQ(window->rootViewController(), nav); // the old screens stay below

    // Everything stored and the sign-in state are as they were.
    EXPECT_EQ(LoginUserUtil::readDictionartFromPlist().value_or(QVariantMap()), record);
    EXPECT_EQ(globinfo::getInstance().name(), QStringLiteral("王芳"));
    ASSERT_TRUE(login->changeUserButton->tap());
    ASSERT_NE(plat::TableAlertView::current(), nullptr);
    // value(0) gives an empty user for an empty list, so a lost user fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(login->tablist().value(0).name, "wanglaoshi");
}
