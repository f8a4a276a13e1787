// The app's executable started as a user starts it, on a first and a later
// start: when its first screen (the login page) is painted, its process has
// mapped none of the large libraries that only other screens use (the
// browser engine, the sound devices and cameras, the PDF viewer, Qt's image
// format plugins); each loads with the first screen that asks for it. Nor
// the HTTP library, which the first request loads: no request goes out
// before that screen is painted. A start after a sign-in fills the stored
// password into the page without loading a cipher provider module.
#include "tests/support/AppTest.h"
#include "tests/support/ToolRun.h"

#include "app/base/ZELKEncrypt.h"
#include "app/base/vari_ziduSettingInfo.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The file names of the shared libraries process `pid` has mapped.
QSet<QString> mappedLibraries(pid_t pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QSet<QString> files;
    static const QRegularExpression library(QStringLiteral("(/[^ ]*\\.so[^ /]*)$"));
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = library.match(QString::fromLocal8Bit(line));
        if (match.hasMatch())
            files.insert(match.captured(1));
    }
    return files;
}

// The libraries of screens not shown yet, by what their paths start with or
// hold.
const QStringList kNotForTheFirstScreen{
    QStringLiteral("/libQt6WebEngine"),  QStringLiteral("/libplatform_webengine"),
    QStringLiteral("/libQt6Multimedia"), QStringLiteral("/libplatform_audiodevice"),
    QStringLiteral("/libpulse"),         QStringLiteral("/libasound"),
    QStringLiteral("/libQt6Pdf"),        QStringLiteral("/libplatform_pdfview"),
    QStringLiteral("/imageformats/"),    QStringLiteral("/libcurl"),
    QStringLiteral("/ossl-modules/"),
};

} // namespace

class FirstScreenLibrariesTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The guide was seen on an earlier start: the login page is first.
        plat::UserDefaults& defaults = plat::UserDefaults::standard();
        defaults.setObject(plat::Bundle::infoValue(QStringLiteral("CFBundleVersion")), QStringLiteral("show_guide"));
        defaults.synchronize();
    }

    // Starts the app in this test's home, with what the test stored there,
    // waits for its first paint and answers what it had mapped then; ends
    // it.
    QSet<QString> librariesAtFirstPaint()
    {
        QStringList environment{
            QStringLiteral("VARI_ZIDU_HOME=") + homePath(), QStringLiteral("VARI_ZIDU_REPORT_FIRST_PAINT=1"),
            QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("VARI_ZIDU_BROKER_URL=mqtt://127.0.0.1:9"),
            QStringLiteral("VARI_ZIDU_PUSH_URL=mqtt://127.0.0.1:9")};
        for (const char* server : {"TERMINAL", "CHAT", "COMMUNITY", "CONTENT", "STORE", "IM_HTTP", "SPACE"})
            environment << QStringLiteral("VARI_ZIDU_%1_URL=http://127.0.0.1:9").arg(QLatin1String(server));
        testsupport::ChildProcess app;
        if (!app.start(QStringLiteral(VZ_APP_EXECUTABLE), {}, {environment}))
            return {};
        // The time only ends a start that never paints.
        while (app.waitForLine(60000)) {
            if (app.takeLine().trimmed() == "first paint")
                break;
        }
        const QSet<QString> mapped =
            app.output().contains("first paint") ? mappedLibraries(app.processId()) : QSet<QString>();
        app.kill();
        if (mapped.isEmpty())
            ADD_FAILURE() << "the app did not paint; it said:\n" << app.errors().toStdString();
        return mapped;
    }

    static void expectNoLibraryOfAScreenNotYetShown(const QSet<QString>& mapped)
    {
        ASSERT_FALSE(mapped.isEmpty());
        EXPECT_TRUE(std::any_of(mapped.cbegin(), mapped.cend(), [](const QString& file) {
            return file.contains(QLatin1String("/libQt6Widgets"));
        })) << "the maps were not read";
        for (const QString& file : mapped) {
            for (const QString& part : kNotForTheFirstScreen)
                EXPECT_FALSE(file.contains(part)) << file.toStdString() << " is mapped at the login page";
        }
    }
};

TEST_F(FirstScreenLibrariesTest, TheLoginPageMapsNoLibraryOfAScreenNotYetShown)
{
    // The first start renders the page's drawings; a later one reads what
    // the first kept.
    for (const char* start : {"first start", "later start"}) {
        SCOPED_TRACE(start);
        expectNoLibraryOfAScreenNotYetShown(librariesAtFirstPaint());
    }
}

TEST_F(FirstScreenLibrariesTest, TheLoginPageFilledByAnEarlierSignInMapsNoneEither)
{
    vari_ziduSettingInfo settings;
    settings.setUsername(QStringLiteral("wanglaoshi"));
    settings.setPasword(ZELKEncrypt::encodeDES(QStringLiteral("123456")));
    ASSERT_TRUE(settings.savesetting());
    expectNoLibraryOfAScreenNotYetShown(librariesAtFirstPaint());
}
