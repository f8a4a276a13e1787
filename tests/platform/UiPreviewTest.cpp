// A file the preview cannot show is offered to the desktop's application for
// its kind, and the user is told when there is none.
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/Screenshots.h"

#include <QFile>
#include <QImage>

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
    // A word-processor file (a zip), a spreadsheet of the older kind, a song.
    const QList<Case> cases{
        {"成绩单.docx", QByteArray("PK\x03\x04\x14\x00\x06\x00", 8) + QByteArray(200, '\x01')},
        {"名单.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(200, '\0')},
        {"儿歌.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x0a", 10) + QByteArray(200, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OneFile source;
        source.path = homePath() + "/" + QString::fromUtf8(c.name);
        ASSERT_TRUE(writeFile(source.path, c.bytes));
        QList<QUrl> handed;
        bool taken = true;
        PreviewController::setFileOpener([&](const QUrl& file) {
            handed << file;
            return taken;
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
    PreviewController::setFileOpener([&](const QUrl&) { return ++handed > 0; });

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
