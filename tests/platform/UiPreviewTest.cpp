// A file the preview cannot show is offered to the desktop's application for
// its kind, and the user is told when there is none.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/DesktopFolders.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/Screenshots.h"
#include "tests/support/VoiceFixtures.h"
#include "tests/support/WindowClicks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <functional>

using plat::PreviewController;

namespace {

struct OneFile : plat::PreviewControllerDataSource {
    QString path;
    int numberOfPreviewItemsInPreviewController(PreviewController*) override { return 1; }
    QUrl previewItemAtIndex(PreviewController*, int) override { return QUrl::fromLocalFile(path); }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class PreviewTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        PreviewController::setFileOpener({});
        AppTest::TearDown();
    }
};

TEST_F(PreviewTest, AFileItCannotShowIsHandedToTheDesktopsApplication)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A word-processor file (a zip), a spreadsheet of the older kind, a song,
    // a picture too large to decode.
    const QList<Case> cases{
        {"成绩单.docx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(200, '\x01')},
        {"名单.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(200, '\0')},
        {"儿歌.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + QByteArray(200, '\xff')},
        {"全景.png", testsupport::pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFile source;
        source.path = homePath() + "/" + QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(source.path, c.bytes));
        QList<QUrl> handed;
        bool taken = true;
        PreviewController::setFileOpener([&](const QUrl& file, QObject*, std::function<void(bool)> answer) {
            handed << file;
            answer(taken);
        });

        plat::Window window;
        auto* preview = new PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        // A picture is found to be none (or too large) off the main thread.
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return preview->shownKind() == PreviewController::Kind::Unsupported; }));
        ASSERT_NE(preview->messageLabel(), nullptr);
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("无法预览此文件"));
        plat::Button* button = preview->openElsewhereButton();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->currentTitle(), QStringLiteral("用其他应用打开"));
        if (c.name == cases.first().name)
            window.grab().save(testsupport::screenshotFolder() + "/platform_preview_open_elsewhere.png");

        ASSERT_TRUE(button->tap());
        ASSERT_EQ(handed.size(), 1);
        EXPECT_EQ(handed.first(), QUrl::fromLocalFile(source.path));
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("正在用其他应用打开此文件…"));

        // No application registered for the kind: said plainly, the offer stays.
        taken = false;
        ASSERT_TRUE(button->tap());
        EXPECT_EQ(handed.size(), 2);
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("没有可以打开此文件的应用"));
        EXPECT_TRUE(button->isVisible());
        if (c.name == cases.first().name)
            window.grab().save(testsupport::screenshotFolder() + "/platform_preview_no_application.png");
    }
}

TEST_F(PreviewTest, AShownFileOrAMissingOneOffersNoOtherApplication)
{
    OneFile source;
    source.path = homePath() + "/photo.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(source.path));
    int handed = 0;
    PreviewController::setFileOpener([&](const QUrl&, QObject*, std::function<void(bool)> answer) {
        ++handed;
        answer(true);
    });

    PreviewController preview;
    preview.setDataSource(&source);
    preview.view();
    preview.reloadData();
    EXPECT_EQ(preview.shownKind(), PreviewController::Kind::Image);
    EXPECT_EQ(preview.openElsewhereButton(), nullptr);

    // Gone since it was listed: nothing to hand over.
    source.path = homePath() + "/gone.docx";
    preview.reloadData();
    EXPECT_EQ(preview.shownKind(), PreviewController::Kind::Unsupported);
    ASSERT_NE(preview.messageLabel(), nullptr);
    EXPECT_EQ(preview.openElsewhereButton(), nullptr);
    preview.openElsewhere();
    EXPECT_EQ(handed, 0);
}

TEST_F(PreviewTest, TheDesktopsApplicationForTheKindDecidesAndStartsOnItsOwnAtOnce)
{
    // The desktop of the test's home: one application for word-processor
    // files, one whose program is not installed for the older spreadsheets,
    // none for anything else. The application notes what it was given, then
    // stays until the test lets it go and ends with an error, as one the
    // user closes after a failure would.
    const testsupport::DesktopFolders desktop(homePath());
    ASSERT_TRUE(desktop.ready());
    const QString bin = homePath() + "/apps";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString given = homePath() + "/given.txt";
    const QString release = homePath() + "/release";
    const QString ended = homePath() + "/ended";
    // The script prints each argument on a line of its own; the pid it
    // leaves at its end tells when it is gone. It waits 30 s at most, should
    // the test stop before letting it go.
    const QByteArray script = "#!/bin/sh\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              + given.toUtf8()
                              + "'\n"
                                "i=0; while [ ! -e '"
                              + release.toUtf8()
                              + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                "echo $$ > '"
                              + ended.toUtf8()
                              + "'\n"
                                "exit 3\n";
    ASSERT_TRUE(writeFile(bin + "/writer", script));
    ASSERT_TRUE(QFile::setPermissions(bin + "/writer", QFile::ReadOwner | QFile::ExeOwner));
    ASSERT_TRUE(writeFile(homePath() + "/share/applications/writer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Writer\nExec=\"" + bin.toUtf8()
                              + "/writer\" --view %F\n"
                                "MimeType=application/vnd.openxmlformats-officedocument.wordprocessingml.document;\n"));
    ASSERT_TRUE(writeFile(homePath() + "/share/applications/sheets.desktop",
                          "[Desktop Entry]\nType=Application\nName=Sheets\nExec=/no/such/sheets %f\n"
                          "MimeType=application/vnd.ms-excel;\n"));

    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const QList<Case> cases{
        {"成绩 \"期末\" 单 it's.docx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(200, '\x01'), true},
        {"名单.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(200, '\0'), false},
        {"课程表.xyz", QByteArray(100, '\x07'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFile source;
        source.path = homePath() + "/" + QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(source.path, c.bytes));
        QFile::remove(given);
        voicetest::LogCapture log;
        plat::Window window;
        auto* preview = new PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        ASSERT_NE(preview->openElsewhereButton(), nullptr);

        // The answer is there when the tap is done, whatever the
        // application does later.
        ASSERT_TRUE(preview->openElsewhereButton()->tap());
        if (!c.opens) {
            EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("没有可以打开此文件的应用"));
            EXPECT_TRUE(preview->openElsewhereButton()->isVisible());
            EXPECT_FALSE(QFile::exists(given));
            continue;
        }
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("正在用其他应用打开此文件…"));
        window.grab().save(testsupport::screenshotFolder() + "/platform_preview_opening.png");
        ASSERT_TRUE(testsupport::waitUntil([&] { return QFile::exists(given); }));
        QFile args(given);
        ASSERT_TRUE(testsupport::waitUntil([&] { return args.size() > 0; }));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(args.readAll()), "--view\n" + source.path + "\n");
        ASSERT_TRUE(writeFile(release, "go"));
        // Gone: no answer waits for it.
        QFile pid(ended);
        ASSERT_TRUE(testsupport::waitUntil([&] { return pid.size() > 0; }));
        ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
        const QString proc = "/proc/" + QString::fromUtf8(pid.readAll()).trimmed();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !QFileInfo::exists(proc); }));
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("正在用其他应用打开此文件…"));
        // The hand-over's log line names the kind and the application, not
        // the file (whose address may carry a token).
        EXPECT_TRUE(log.contains("to writer.desktop"));
        for (const QString& line : log.lines()) {
            if (line.contains("writer.desktop")) {
                EXPECT_FALSE(line.contains(QStringLiteral("期末"))) << line.toStdString();
            }
        }
    }
}

// An application that must run in a terminal (vim for plain text, as the
// system ships it) would be started with none, unseen, and the file reported
// as opened: the desktop's next choice for the kind opens it instead, and
// where there is none the user is told so. Tapped by mouse through the window.
TEST_F(PreviewTest, AnApplicationThatRunsInATerminalIsPassedOver)
{
    const testsupport::DesktopFolders desktop(homePath());
    ASSERT_TRUE(desktop.ready());
    const QString bin = homePath() + "/apps";
    ASSERT_TRUE(QDir().mkpath(bin));
    // Each program writes its name and its arguments to a file of its own.
    for (const char* name : {"tty-editor", "writer"}) {
        const QString program = bin + "/" + name;
        ASSERT_TRUE(writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + program.toUtf8() + ".given'\n"));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    const QByteArray xls = "application/vnd.ms-excel";
    ASSERT_TRUE(writeFile(homePath() + "/share/applications/tty-editor.desktop",
                          "[Desktop Entry]\nType=Application\nName=Editor\nTerminal=true\nExec=" + bin.toUtf8()
                              + "/tty-editor %F\nMimeType=" + docx + ";" + xls + ";\n"));
    ASSERT_TRUE(writeFile(homePath() + "/share/applications/writer.desktop",
                          "[Desktop Entry]\nType=Application\nName=Writer\nTerminal=false\nExec=" + bin.toUtf8()
                              + "/writer %f\nMimeType=" + docx + ";\n"));
    // The terminal program is the default for both kinds.
    ASSERT_TRUE(QDir().mkpath(homePath() + "/config"));
    ASSERT_TRUE(writeFile(homePath() + "/config/mimeapps.list", "[Default Applications]\n" + docx
                                                                    + "=tty-editor.desktop;writer.desktop;\n" + xls
                                                                    + "=tty-editor.desktop;\n"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString openedBy; // empty: none
        QString said;
    };
    const QList<Case> cases{
        {"成绩单.docx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(200, '\x01'), "writer",
         QStringLiteral("正在用其他应用打开此文件…")},
        {"名单.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(200, '\0'), QString(),
         QStringLiteral("没有可以打开此文件的应用")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFile source;
        source.path = homePath() + "/" + QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(source.path, c.bytes));
        plat::Window window;
        auto* preview = new PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        plat::Button* button = preview->openElsewhereButton();
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(testsupport::clickThroughWindow(button, button->rect().center()));
        EXPECT_EQ(preview->messageLabel()->text(), c.said);
        if (!c.openedBy.isEmpty()) {
            QFile given(bin + "/" + c.openedBy + ".given");
            ASSERT_TRUE(testsupport::waitUntil([&] { return given.size() > 0; }));
            ASSERT_TRUE(given.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(given.readAll()), source.path + "\n");
        }
        window.grab().save(testsupport::screenshotFolder() + "/platform_preview_terminal_app_passed_over_"
                           + QString::number(&c - cases.data()) + ".png");
    }
}

// A large photo takes a while to decode: until it shows, a turning sign in
// the middle of the black says it is coming; then the sign goes.
TEST_F(PreviewTest, APhotoBeingDecodedShowsALoadingSignUntilItIsThere)
{
    OneFile source;
    source.path = homePath() + "/photo30.jpg";
    ASSERT_TRUE(writeFile(source.path, testsupport::jpegOfSize(QSize(6400, 4800))));
    plat::Window window;
    auto* preview = new PreviewController;
    preview->setDataSource(&source);
    window.setRootViewController(preview);
    window.makeKeyAndVisible();
    ASSERT_EQ(preview->shownKind(), PreviewController::Kind::Image);
    ASSERT_FALSE(preview->isPictureReady());
    plat::ActivityIndicatorView* sign = preview->loadingIndicator();
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->isAnimating());
    EXPECT_TRUE(sign->isVisible());
    const QPoint middle = sign->mapTo(preview->contentView(), sign->rect().center());
    const QPoint centre = preview->contentView()->rect().center();
    EXPECT_LE((middle - centre).manhattanLength(), 4);
    window.grab().save(testsupport::screenshotFolder() + "/preview_photo_loading.png");
    ASSERT_TRUE(testsupport::waitUntil([&] { return preview->isPictureReady(); }, 60000));
    EXPECT_FALSE(sign->isAnimating());
    EXPECT_FALSE(sign->isVisible());
}
