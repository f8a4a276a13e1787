// The upload screen: the checks, the counter, the request, one upload at a
// time, and what success, a refusal and a failed transfer show.
#include "NetDiskTest.h"

#include "netdisk/MyNetDiskViewController.h"
#include "netdisk/UploadFileViewController.h"

#include "tests/support/PicturesOfSize.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/WindowClicks.h"

#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QtTest/QTest>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

class UploadTest : public NetDiskTest {
protected:
    void TearDown() override
    {
        // The chooser is set for the whole class, not for one picker, so without this reset it
        // would carry on into the next test.
        plat::ImagePickerController::setFileChooser({});
        NetDiskTest::TearDown();
    }
    // Goes through the list and its bar button, so that the list lies under the upload screen and
    // a finished upload has somewhere to return to. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    UploadFileViewController* open()
    {
        server.onCommand("getNetDiskList", StandInReply::json(R"({"result":1,"netdisklist":[]})"));
        list = new MyNetDiskViewController();
        show(list);
        EXPECT_TRUE(list->navigationItem()->rightBarButtonItem()->tap());
        auto* upload = qobject_cast<UploadFileViewController*>(nav->topViewController());
        EXPECT_NE(upload, nullptr);
        return upload;
    }
    // Saves a one-colour picture, makes the chooser return it and waits until the screen holds it.
    // Successive picks in one test need different colours, or the wait is met by the picture
    // picked before.
    void pick(UploadFileViewController* upload, const QString& name, const QColor& colour)
    {
        const QString path = homePath() + "/" + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path));
        // The path is captured by value, because the chooser stays set after this function has
        // returned.
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
        ASSERT_TRUE(upload->chooseButton->tap());
        ASSERT_TRUE(waitUntil([&] {
            return upload->presentedViewController() == nullptr && !upload->image.isNull()
                   && upload->image.pixelColor(0, 0) == colour;
        }));
    }
    MyNetDiskViewController* list = nullptr;
};

} // namespace

// The description is checked before the file, and no request goes out while either is missing. The
// text typed here adds up over the whole test, which the counts rely on.
TEST_F(UploadTest, ChecksComeInOrderAndTheCounterStopsAtAHundred)
{
    UploadFileViewController* upload = open();
    EXPECT_EQ(upload->title(), "上传文件");
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    EXPECT_EQ(shortMessages(upload->view()), QStringList{"内容不能为空"}) << "the description is checked first";
    upload->textView->typeText("   ");
    plat::ProgressHUD::hideAllHUDsForView(upload->view(), false);
    ASSERT_TRUE(upload->inputView->sendButton->tap());
    EXPECT_EQ(shortMessages(upload->view()).last(), "内容不能为空") << "blanks only count as empty";
    upload->textView->typeText("春游😀");
    // The three blanks typed earlier are still in the field: 3 + 2 characters + 2 units for the
    // emoji = 7, and 100 - 7 = 93.
    EXPECT_EQ(upload->label2->text(), "您还可以输入93字") << "the emoji counts two units";
    plat::ProgressHUD::hideAllHUDsForView(upload->view(), false);
    ASSERT_TRUE(upload->inputView->sendButton->tap());
    EXPECT_EQ(shortMessages(upload->view()).last(), "文件不能为空");
    EXPECT_TRUE(server.requestsOf("uploadToNetDisk").isEmpty());

    // Exactly the 93 units that are left, so the text reaches the limit and the next single
    // character must be refused.
    upload->textView->typeText(QString(93, QChar(u'字')));
    EXPECT_EQ(upload->textView->text().size(), 100);
    EXPECT_EQ(upload->label2->text(), "您还可以输入0字");
    upload->textView->typeText("多");
    EXPECT_EQ(upload->textView->text().size(), 100) << "one more is refused";
    // A paste past the limit is refused whole.
    upload->textView->paste("再来两个");
    EXPECT_EQ(upload->textView->text().size(), 100);
}

TEST_F(UploadTest, OneUploadAtATimeSharedWithTheDescriptionAsTypedThenBack)
{
    UploadFileViewController* upload = open();
    pick(upload, "IMG_0001.PNG", QColor(200, 30, 30));
    // The shown name ends in .jpg although the picked file is a PNG; the ending is replaced, not
    // added.
    EXPECT_EQ(upload->label->text(), "IMG_0001.jpg");
    pick(upload, "IMG_0002.PNG", QColor(30, 30, 200));
    EXPECT_EQ(upload->label->text(), "IMG_0002.jpg") << "a second pick replaces the first";
    upload->textView->typeText(" 春游 合影 ");
    EXPECT_TRUE(savePicture("netdisk_upload"));

    // The delay keeps the first upload running while the button is tapped a second time. With an
    // immediate answer, the second tap could come after the end and would test nothing.
    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1,"desc":"上传成功"})").delayed(800));
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(upload->isUploading());
    EXPECT_EQ(shortMessages(upload->view()), QStringList{"上传中..."});
    // The waiting box covers the view, not the bar's button.
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(waitUntil([&] { return !upload->isUploading(); }));
    const auto sent = server.requestsOf("uploadToNetDisk");
    ASSERT_EQ(sent.size(), 1) << "taps during an upload send nothing more";
    // The blanks at both ends are sent too. Blanks count as empty for the check, but they are not
    // cut from the text.
    EXPECT_EQ(sent[0].field("file_desc"), " 春游 合影 ");
    EXPECT_EQ(sent[0].field("share"), "0");
    QImage sentPicture;
    // The form holds ordinary fields beside the file, so the picture is the part with this name
    // that also carries a file name.
    for (const auto& part : sent[0].parts) {
        if (part.name == "fileupload" && !part.fileName.isEmpty())
            sentPicture.loadFromData(part.data);
    }
    EXPECT_EQ(sentPicture.pixelColor(0, 0), QColor(30, 30, 200)) << "the second pick is sent";
    EXPECT_TRUE(shortMessages(upload->view()).contains("上传成功"));
    // The screen leaves by itself some time after the success message, so the return to the list
    // is waited for.
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }, 5000)) << "back once the message has gone";
}

TEST_F(UploadTest, APickedFileShowsItsNameAsTheUserGaveIt)
{
    UploadFileViewController* upload = open();
    struct Case {
        QString file;
        QString shown;
    };
    // Characters with a meaning of their own elsewhere: & marks a shortcut in a label, and %, #, ?
    // and + have a role in URLs. "%41" would turn into "A" if the name were decoded once too
    // often.
    const QList<Case> cases{
        {"a&b.png", "a&b.jpg"},
        {"100%.png", "100%.jpg"},
        {"a+b=c#1;x?.png", "a+b=c#1;x?.jpg"},
        {"春游 合影.png", "春游 合影.jpg"},
        {"😀笑脸%41.PNG", "😀笑脸%41.jpg"},
    };
    int shade = 0;
    for (const Case& c : cases) {
        // The green value rises by 30 with each pick, from 40 to 160, so that pick() can tell
        // every picture from the one before.
        pick(upload, c.file, QColor(40, 40 + 30 * shade++, 160));
        EXPECT_EQ(upload->label->text(), c.shown) << qPrintable(c.file);
        EXPECT_EQ(upload->filename, c.shown) << qPrintable(c.file);
        // On one line and whole, whatever name came before.
        EXPECT_EQ(upload->label->size(), upload->label->sizeThatFits(QSize(100000, 0))) << qPrintable(c.file);
        if (c.file.startsWith("a&b")) {
            EXPECT_TRUE(savePicture("netdisk_upload_name_ampersand"));
        }
    }
    EXPECT_TRUE(savePicture("netdisk_upload_name_emoji"));
}

// Both tries run on the same screen with the same pick and text, which shows that a refusal loses
// neither. The first answer is a refusal with a reason, the second a plain 503 without one, for
// which the screen has its own text.
TEST_F(UploadTest, ARefusalShowsTheServersTextAndAFailedTransferSaysSo)
{
    UploadFileViewController* upload = open();
    pick(upload, "IMG_0003.PNG", QColor(30, 200, 30));
    upload->textView->typeText("作业");
    server.onCommand("uploadToNetDisk", QList{StandInReply::json(R"({"result":0,"desc":"空间不足"})"),
                                              StandInReply::text("", "text/plain", 503)});
    plat::ProgressHUD::hideAllHUDsForView(upload->view(), false);
    ASSERT_TRUE(upload->inputView->sendButton->tap());
    ASSERT_TRUE(waitUntil([&] { return shortMessages(upload->view()).contains("空间不足"); }));
    EXPECT_EQ(nav->topViewController(), upload);
    // The description stays in the field, so the user can try again without typing it once more.
    EXPECT_EQ(upload->textView->text(), "作业");
    plat::ProgressHUD::hideAllHUDsForView(upload->view(), false);
    ASSERT_TRUE(upload->inputView->sendButton->tap());
    ASSERT_TRUE(waitUntil([&] { return shortMessages(upload->view()).contains("上传失败"); }, 10000));
    EXPECT_FALSE(upload->isUploading()) << "the waiting box is gone and a new try is possible";
    EXPECT_EQ(nav->topViewController(), upload);
}

// As a user does it: the field tapped on the window, letters typed on the
// keyboard and Chinese committed by the input method, the bar's button
// tapped; the text must reach the service as shown.
TEST_F(UploadTest, ADescriptionTypedThroughTheWindowIsWhatTheServiceGets)
{
    // Does by hand what open() does, because here the bar button has to be tapped through the
    // window, and the window has to be active first.
    server.onCommand("getNetDiskList", StandInReply::json(R"({"result":1,"netdisklist":[]})"));
    list = new MyNetDiskViewController();
    show(list);
    window->activateWindow();
    // Without an active window there is no focus object, and neither the keys nor the input
    // method's events would have a receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(testsupport::tapThroughWindow(list->navigationItem()->rightBarButtonItem()));
    auto* upload = qobject_cast<UploadFileViewController*>(nav->topViewController());
    ASSERT_NE(upload, nullptr);
    pick(upload, "IMG_0004.PNG", QColor(90, 90, 200));

    ASSERT_TRUE(testsupport::clickThroughWindow(upload->textView, QPoint(30, 20)));
    ASSERT_TRUE(upload->textView->isFirstResponder()) << "the tap on the field gives it the keyboard";
    // The keys go to the window and not to the field, so they arrive in the text only if the tap
    // really moved the focus there.
    for (char key : {'a', 'b'})
        QTest::keyClick(window->windowHandle(), key);
    ASSERT_NE(QGuiApplication::focusObject(), nullptr);
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral(" 春游"));
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &committed);
    EXPECT_EQ(upload->textView->text(), "ab 春游");
    // "ab 春游" is five units long with its blank, and 100 - 5 = 95.
    EXPECT_EQ(upload->label2->text(), "您还可以输入95字");
    // The last word still being composed when the button is tapped: it is
    // on the screen, so it is sent.
    QInputMethodEvent composing(QStringLiteral("合影"), {});
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &composing);
    EXPECT_TRUE(savePicture("netdisk_upload_typed"));

    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1,"desc":"上传成功"})"));
    ASSERT_TRUE(testsupport::tapThroughWindow(upload->navigationItem()->rightBarButtonItem()));
    ASSERT_TRUE(server.waitForCommandHandled("uploadToNetDisk"));
    const auto sent = server.requestsOf("uploadToNetDisk");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].field("file_desc"), "ab 春游合影");
    EXPECT_EQ(upload->textView->text(), "ab 春游合影") << "the field shows what was sent";
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }, 5000));
}

// The net disk keeps files as they are: a panorama of 36 MP, which the
// picker can give only at a screen's size, is sent as its own file, whole;
// a photo the picker gives whole is sent whole as before; and a picked
// panorama whose file has gone since says so and sends nothing.
TEST_F(UploadTest, APanoramaTooLargeToDecodeWholeIsSentAsItsOwnFile)
{
    // The picture held by the screen is a reduced one, so sending that would lose most of the
    // panorama. The test compares the bytes that arrive with the bytes of the file.
    UploadFileViewController* upload = open();
    const QByteArray panorama = testsupport::jpegOfSize(QSize(12000, 3000));
    const QString path = homePath() + "/全景.jpg";
    {
        // The braces close the file, which writes out what is still buffered, before the picker
        // reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(panorama);
    }
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    ASSERT_TRUE(upload->chooseButton->tap());
    ASSERT_TRUE(
        waitUntil([&] { return upload->presentedViewController() == nullptr && !upload->image.isNull(); }, 20000));
    // The long side is brought down to 2048 and the other follows: 3000 * 2048 / 12000 = 512.
    EXPECT_EQ(upload->image.size(), QSize(2048, 512)) << "shown at a screen's size";
    upload->textView->typeText("全景");

    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1,"desc":"上传成功"})"));
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    ASSERT_TRUE(server.waitForCommandHandled("uploadToNetDisk"));
    const auto sent = server.requestsOf("uploadToNetDisk");
    ASSERT_EQ(sent.size(), 1);
    const auto file = std::find_if(sent[0].parts.begin(), sent[0].parts.end(), [](const auto& part) {
        return part.name == "fileupload" && !part.fileName.isEmpty();
    });
    // Has to stop the test, because the lines below read through the iterator.
    ASSERT_NE(file, sent[0].parts.end());
    // Compared inside EXPECT_TRUE, so that a difference does not print the whole file into the
    // test log.
    EXPECT_TRUE(file->data == panorama) << "the picked file, byte for byte";
    EXPECT_TRUE(file->fileName.endsWith(".jpg")) << file->fileName.toStdString();
    ASSERT_TRUE(waitUntil([&] { return shortMessages(upload->view()).contains("上传成功"); }));
}

TEST_F(UploadTest, APickedPanoramaWhoseFileHasGoneSaysSoAndSendsNothing)
{
    UploadFileViewController* upload = open();
    const QString path = homePath() + "/全景.jpg";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::jpegOfSize(QSize(12000, 3000)));
    }
    plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
    ASSERT_TRUE(upload->chooseButton->tap());
    ASSERT_TRUE(
        waitUntil([&] { return upload->presentedViewController() == nullptr && !upload->image.isNull(); }, 20000));
    upload->textView->typeText("全景");
    // Removed after the pick, when the screen already shows the reduced picture. That the image is
    // there must not be taken as proof that the file can still be sent.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(upload->navigationItem()->rightBarButtonItem()->tap());
    // Checked without waiting: the file is read when the button is tapped, so the message has to
    // be there when tap() returns.
    EXPECT_TRUE(shortMessages(upload->view()).contains("无法读取这张图片"));
    EXPECT_TRUE(server.requestsOf("uploadToNetDisk").isEmpty());
    EXPECT_FALSE(upload->isUploading());
}

// A picture of the user's own in any format the platform reads (a bitmap as
// well as a JPEG or PNG) is taken by the upload screen and sent as every
// pick the picker gives whole is: the picture, as a PNG. The chooser's
// dialog offers the format. Driven through the window: "选择文件", the pick,
// the description, then the bar's send button.
TEST_F(UploadTest, APictureOfHerOwnInAnyFormatIsSentAsThePictureWhole)
{
    // Without the pattern in the dialog's filter, a user could not choose the bitmap at all, even
    // though the screen would take it.
    EXPECT_TRUE(plat::ImagePickerController::offeredFilter().contains("*.bmp"));
    const QImage picture = testsupport::quarters(640, 480);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"photo.jpg", testsupport::encodedPicture(picture, "JPEG", 95)},
        {"scan.png", testsupport::encodedPicture(picture, "PNG", -1)},
        {"mine.bmp", testsupport::encodedPicture(picture, "BMP", -1)},
    };
    server.onCommand("uploadToNetDisk", StandInReply::json(R"({"result":1,"desc":"上传成功"})"));
    // The server keeps the requests of all three rounds, so each round waits for one more than the
    // number already sent.
    int sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Every round starts from a new list and a new upload screen, so no picture or text is
        // left over from the round before.
        UploadFileViewController* upload = open();
        const QString path = homePath() + "/" + c.name;
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        plat::ImagePickerController::setFileChooser([path](QWidget*) { return path; });
        ASSERT_TRUE(testsupport::clickThroughWindow(upload->chooseButton, upload->chooseButton->rect().center()));
        ASSERT_TRUE(waitUntil([&] { return upload->presentedViewController() == nullptr; }));
        ASSERT_FALSE(upload->image.isNull()) << "the pick was refused";
        // The last ending alone is replaced, whatever the format: mine.bmp is shown as mine.jpg.
        EXPECT_EQ(upload->label->text(), QFileInfo(c.name).completeBaseName() + ".jpg");
        upload->textView->typeText("我的图片");
        if (c.name.endsWith(".bmp")) {
            EXPECT_TRUE(savePicture("netdisk_upload_bitmap"));
        }
        ASSERT_TRUE(testsupport::tapThroughWindow(upload->navigationItem()->rightBarButtonItem()));
        ASSERT_TRUE(waitUntil([&] { return server.requestsOf("uploadToNetDisk").size() == sent + 1; }));
        ++sent;
        // The parts are copied out, because the list of requests is a temporary and iterators into
        // it would not outlive this line.
        const auto parts = server.requestsOf("uploadToNetDisk").last().parts;
        const auto file = std::find_if(parts.begin(), parts.end(), [](const auto& part) {
            return part.name == "fileupload" && !part.fileName.isEmpty();
        });
        ASSERT_NE(file, parts.end());
        // Looks at the signature in the data, because the name says .jpg for all three and tells
        // nothing about the format sent.
        EXPECT_TRUE(file->data.startsWith("\x89PNG")) << "the picture, as a PNG";
        const QImage uploaded = QImage::fromData(file->data);
        ASSERT_EQ(uploaded.size(), picture.size()) << "the whole picture";
        // In a picture of 640 x 480 this is the centre of the lower right quarter, and (160, 360)
        // below is the centre of the lower left one. A mirrored or upturned picture would have
        // other colours there. The bounds are loose because the JPEG case does not keep colours
        // exactly.
        const QColor yellow(uploaded.pixel(480, 360));
        EXPECT_GT(yellow.red(), 200);
        EXPECT_GT(yellow.green(), 200);
        EXPECT_LT(yellow.blue(), 60);
        EXPECT_GT(QColor(uploaded.pixel(160, 360)).blue(), 200) << "upright, not mirrored";
        // The upload screen has to be gone before the next round opens another one.
        ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == list; }, 5000));
    }
}
