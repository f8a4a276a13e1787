// A file the preview cannot show is offered to the desktop's application for
// its kind, and the user is told when there is none.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/Screenshots.h"
#include "tests/support/VoiceFixtures.h"

#include <QDir>
#include <QFile>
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
        qputenv("PATH", path_);
        AppTest::TearDown();
    }
    // The desktop's xdg-open, as a shell script, alone on the search path
    // (none at all for an empty script).
    void putXdgOpen(const QByteArray& script)
    {
        const QString bin = homePath() + "/bin-" + QString::number(++bins_);
        ASSERT_TRUE(QDir().mkpath(bin));
        if (!script.isEmpty()) {
            ASSERT_TRUE(writeFile(bin + "/xdg-open", "#!/bin/sh\n" + script));
            ASSERT_TRUE(QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner));
        }
        qputenv("PATH", bin.toUtf8());
    }

private:
    const QByteArray path_ = qgetenv("PATH");
    int bins_ = 0;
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
        ASSERT_EQ(preview->shownKind(), PreviewController::Kind::Unsupported);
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
        EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("无法预览此文件"));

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

TEST_F(PreviewTest, TheDesktopsAnswerDecidesWhetherTheUserIsToldNoApplicationOpensTheFile)
{
    OneFile source;
    source.path = homePath() + "/课程表.xyz";
    ASSERT_TRUE(writeFile(source.path, QByteArray(100, '\x07')));
    const QString handedTo = homePath() + "/handed.txt";
    struct Case {
        const char* name;
        QByteArray xdgOpen; // empty: none installed
        bool taken;
    };
    const QList<Case> cases{
        {"an application for its kind", "echo \"$1\" > '" + handedTo.toUtf8() + "'\nexit 0\n", true},
        {"no method available", "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n", false},
        {"the action failed", "exit 4\n", false},
        {"no xdg-open at all", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putXdgOpen(c.xdgOpen);
        QFile::remove(handedTo);
        voicetest::LogCapture log;
        plat::Window window;
        auto* preview = new PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
        ASSERT_NE(preview->openElsewhereButton(), nullptr);

        ASSERT_TRUE(preview->openElsewhereButton()->tap());
        if (c.taken) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return log.contains("handed to the desktop's application"); }));
            EXPECT_EQ(preview->messageLabel()->text(), QStringLiteral("无法预览此文件"));
            QFile handed(handedTo);
            ASSERT_TRUE(handed.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(handed.readAll()).trimmed(), source.path);
        } else {
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return preview->messageLabel()->text() == QStringLiteral("没有可以打开此文件的应用"); }));
            EXPECT_FALSE(log.contains("handed to the desktop's application"));
            EXPECT_TRUE(preview->openElsewhereButton()->isVisible());
        }
    }
}
