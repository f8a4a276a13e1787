// The large libraries behind the sound devices and the PDF viewer load with
// their plugins on first use, and a missing plugin leaves a working process
// that says what is missing.
#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioDeviceFactory.h"
#include "platform/audio/AudioQueue.h"
#include "platform/foundation/PluginLoader.h"
#include "platform/ui/Camera.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/PdfViewFactory.h"
#include "platform/ui/PreviewController.h"
#include "tests/support/AppTest.h"
#include "tests/support/MappedLibraries.h"

#include <QFile>

using plat::AudioBackend;
using plat::AudioQueue;
using plat::AudioStreamDescription;
using testsupport::libraryMapped;

namespace {

// Keeps the warnings logged while it lives.
class Warnings {
public:
    // Qt has one message handler for the process. The former one is remembered and put back by the
    // destructor, so these objects must end in the reverse order of their making.
    Warnings() { previous_ = qInstallMessageHandler(&Warnings::keep); }
    ~Warnings() { qInstallMessageHandler(previous_); }
    // A static list, since the handler is a plain function with no object to reach. The lines
    // outlive the object that gathered them and must be cleared before a new count.
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }

private:
    // Other message types are dropped while this is installed; nothing is passed on to the former
    // handler.
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines() << message;
    }
    QtMessageHandler previous_;
};

// Answers the same single file for whatever index is asked. path must be set before the preview
// loads.
struct OneFile : plat::PreviewControllerDataSource {
    QString path;
    int numberOfPreviewItemsInPreviewController(plat::PreviewController*) override { return 1; }
    QUrl previewItemAtIndex(plat::PreviewController*, int) override { return QUrl::fromLocalFile(path); }
};

} // namespace

// Which libraries are mapped, which backend is chosen and which plugins were
// asked for are facts of the whole process: each test starts from the
// environment's backend, and gives back the environment it changes. A test
// whose plugin an earlier test of this process loaded says so and skips;
// CTest runs each in its own process, where it checks.
class PlatformPluginsTest : public testsupport::AppTest {
protected:
    // The variables are saved before a test body can change them.
    void SetUp() override
    {
        AppTest::SetUp();
        for (const char* name : kChanged)
            kept_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        AudioBackend::chooseAgainFromEnvironment();
        // The list is static, so warnings from an earlier test of the process would otherwise be
        // counted here.
        Warnings::lines().clear();
    }
    // The environment goes back first and the backend is chosen after it; the other way round the
    // next test would start with a backend chosen from this test's values.
    void TearDown() override
    {
        for (const Kept& k : kept_) {
            // An empty value and an unset variable look alike through qgetenv, so the saved flag
            // decides between setting and removing.
            if (k.set)
                qputenv(k.name, k.value);
            else
                qunsetenv(k.name);
        }
        AudioBackend::chooseAgainFromEnvironment();
        AppTest::TearDown();
    }

private:
    // A test that changes another variable must add it here, or the change stays for the rest of
    // the process.
    static constexpr const char* kChanged[] = {"VARI_ZIDU_AUDIO", "VARI_ZIDU_AUDIO_DEVICE", "VARI_ZIDU_CAMERA",
                                               "VARI_ZIDU_PDF_VIEW", "VZ_TEST_PLUGIN"};
    struct Kept {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Kept> kept_;
};

// Why a test that needs a fresh process skips in one where an earlier test
// loaded its plugin.
constexpr char kLoadedEarlier[] =
    "an earlier test of this process loaded it, and it stays for the process; run alone (as CTest runs it) "
    "this test checks: ";

TEST_F(PlatformPluginsTest, SoundDevicesAreMappedOnlyOnceAskedFor)
{
    // A loaded plugin stays mapped, so the "not yet loaded" half of this test could no longer be
    // seen.
    if (libraryMapped("libplatform_audiodevice"))
        GTEST_SKIP() << kLoadedEarlier << "the sound device plugin";
    // Without this variable the backend is the real device one, which is what the name check below
    // expects.
    qunsetenv("VARI_ZIDU_AUDIO");
    ASSERT_FALSE(libraryMapped("libQt6Multimedia")) << "the platform library links Qt Multimedia";
    AudioBackend& backend = AudioBackend::current();
    EXPECT_EQ(backend.name(), "device");
    EXPECT_FALSE(libraryMapped("libQt6Multimedia")) << "choosing the backend loaded the devices";

    // Whatever this machine has, asking loads the plugin and what it links.
    (void)backend.hasOutput();
    EXPECT_TRUE(libraryMapped("platform_audiodevice") || libraryMapped("libplatform_audiodevice"));
    EXPECT_TRUE(libraryMapped("libQt6Multimedia"));
}

TEST_F(PlatformPluginsTest, CamerasAreAskedThroughTheDevicePluginOnlyOnceAskedFor)
{
    // No override from the environment, so the question goes to the real device plugin.
    qunsetenv("VARI_ZIDU_CAMERA");
    if (libraryMapped("libQt6Multimedia"))
        GTEST_SKIP() << "an earlier test of this process loaded the device plugin";
    using Picker = plat::ImagePickerController;
    Picker picker;
    EXPECT_FALSE(libraryMapped("libQt6Multimedia")) << "a picker loaded the cameras before the camera was asked for";

    // Whatever this machine has, the question loads the plugin, and the
    // camera is offered exactly where it has an input.
    const QList<plat::CameraInput> inputs = plat::Camera::videoInputs();
    EXPECT_TRUE(libraryMapped("libplatform_audiodevice"));
    EXPECT_TRUE(libraryMapped("libQt6Multimedia"));
    // Compared with the list just read instead of a fixed answer, so the test holds on machines
    // with and without a camera.
    EXPECT_EQ(Picker::isSourceTypeAvailable(Picker::SourceType::Camera), !inputs.isEmpty());
    // The same plugin file also answers as an AudioDeviceFactory in a later test: one library
    // serves both the sound devices and the cameras.
    EXPECT_NE(plat::loadPlugin<plat::CameraDevices>(QStringLiteral("the camera plugin"), "VZ_TEST_PLUGIN",
                                                    QStringLiteral(VZ_AUDIO_DEVICE_PLUGIN_FILE)),
              nullptr);
}

TEST_F(PlatformPluginsTest, WithoutTheSoundDevicePluginNothingPlaysAndTheLogSaysWhyOnce)
{
    if (libraryMapped("libplatform_audiodevice"))
        GTEST_SKIP() << kLoadedEarlier << "the sound device plugin";
    qunsetenv("VARI_ZIDU_AUDIO");
    // The device backend is still chosen, but its plugin is looked for at a path where no file
    // exists. This is set before the test first asks for the backend.
    qputenv("VARI_ZIDU_AUDIO_DEVICE", QFile::encodeName(homePath() + "/no-such-plugin.so"));
    Warnings warnings;
    AudioBackend& backend = AudioBackend::current();
    EXPECT_FALSE(backend.hasInput());
    EXPECT_FALSE(backend.hasOutput());
    // Two rounds with an output and an input each, after the two questions above, make six
    // requests that need the plugin. The counts of 1 below show that the failure is logged once
    // and not at each request.
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        EXPECT_FALSE(AudioQueue::newOutput(
            AudioStreamDescription::linearPcm16(16000), [](AudioQueue&, plat::AudioQueueBuffer*) {}, nullptr, &status));
        EXPECT_EQ(status, plat::kAudioQueueNoDevice);
        EXPECT_FALSE(AudioQueue::newInput(
            AudioStreamDescription::linearPcm16(16000), [](AudioQueue&, plat::AudioQueueBuffer*, quint32) {}, nullptr,
            &status));
        EXPECT_EQ(status, plat::kAudioQueueNoDevice);
    }
    EXPECT_EQ(Warnings::lines().filter("no sound devices without their plugin").size(), 1)
        << Warnings::lines().join('\n').toStdString();
    EXPECT_EQ(Warnings::lines().filter("the sound device plugin is not available").size(), 1);
    // A failed plugin load must not have brought in Qt Multimedia some other way.
    EXPECT_FALSE(libraryMapped("libQt6Multimedia"));
}

TEST_F(PlatformPluginsTest, OnlyAPluginOfTheAskedKindIsAnswered)
{
    QFile text(homePath() + "/not-a-library.so");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("这不是一个插件");
    text.close();
    // The first two fail to load at all, the third loads but offers another interface, and the
    // fourth fits. The warning text must tell the first kind of failure from the second.
    const struct {
        const char* description;
        QString path;
        bool answered;
        const char* said;
    } cases[] = {
        {"missing file", homePath() + "/missing.so", false, "is not available"},
        {"not a library", text.fileName(), false, "is not available"},
        {"a plugin of another kind", QStringLiteral(VZ_PDF_VIEW_PLUGIN_FILE), false, "is not such a plugin"},
        {"the asked kind", QStringLiteral(VZ_AUDIO_DEVICE_PLUGIN_FILE), true, ""},
    };
    // With the variable set, its file would be used instead of the path of each case.
    qunsetenv("VZ_TEST_PLUGIN");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Each round needs a list of its own for the count of one warning; the lines of the round
        // before are still in it.
        Warnings::lines().clear();
        Warnings warnings;
        auto* factory =
            plat::loadPlugin<plat::AudioDeviceFactory>(QStringLiteral("测试插件"), "VZ_TEST_PLUGIN", c.path);
        EXPECT_EQ(factory != nullptr, c.answered);
        if (c.answered) {
            EXPECT_TRUE(Warnings::lines().isEmpty());
        } else {
            ASSERT_EQ(Warnings::lines().size(), 1);
            // The message opens with the description given to loadPlugin, so a reader of the log
            // learns which plugin is meant.
            EXPECT_TRUE(Warnings::lines().first().startsWith(QStringLiteral("测试插件 ")));
            EXPECT_TRUE(Warnings::lines().first().contains(c.said)) << Warnings::lines().first().toStdString();
        }
    }
    // The environment names another file than the built one.
    qputenv("VZ_TEST_PLUGIN", VZ_AUDIO_DEVICE_PLUGIN_FILE);
    EXPECT_NE(plat::loadPlugin<plat::AudioDeviceFactory>(QStringLiteral("测试插件"), "VZ_TEST_PLUGIN",
                                                         homePath() + "/missing.so"),
              nullptr);
}

TEST_F(PlatformPluginsTest, WithoutThePdfViewerAPdfSaysItCannotBeShown)
{
    // The final check wants the library unmapped, which cannot hold once an earlier test has shown
    // a PDF.
    if (libraryMapped("libQt6Pdf"))
        GTEST_SKIP() << kLoadedEarlier << "the PDF viewer";
    qputenv("VARI_ZIDU_PDF_VIEW", QFile::encodeName(homePath() + "/no-such-viewer.so"));
    OneFile source;
    source.path = homePath() + "/课程表.pdf";
    QFile pdf(source.path);
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
    pdf.close();
    // Makes sure the file is recognized as a PDF, so the Unsupported result below comes from the
    // lacking viewer and not from the file.
    ASSERT_EQ(plat::PreviewController::kindOfFile(source.path), plat::PreviewController::Kind::Pdf);

    // Declared after source and so destroyed before it; the pointer set below stays valid for the
    // preview's whole life.
    plat::PreviewController preview;
    preview.setDataSource(&source);
    preview.view();
    preview.reloadData();
    EXPECT_EQ(preview.shownKind(), plat::PreviewController::Kind::Unsupported);
    plat::Label* label = preview.messageLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("无法预览此文件"));
    EXPECT_FALSE(libraryMapped("libQt6Pdf"));
}
