#include "platform/ui/Label.h"
#include "platform/ui/WebView.h"
#include "tests/support/AppTest.h"
#include "tests/support/MappedLibraries.h"
#include "tests/support/Screenshots.h"

#include <QFile>
#include <QImage>

using plat::WebView;
using plat::WebViewDelegate;

namespace {

struct Recorder : WebViewDelegate {
    QStringList calls;
    QString lastError;
    bool shouldStartLoadWithRequest(WebView*, const QUrl&, NavigationType) override
    {
        calls << "ask";
        return true;
    }
    void webViewDidStartLoad(WebView*) override { calls << "start"; }
    void webViewDidFinishLoad(WebView*) override { calls << "finish"; }
    void didFailLoadWithError(WebView*, const QString& error) override
    {
        calls << "fail";
        lastError = error;
    }
};

} // namespace

// The engine is loaded once per process, by the first web view, so this
// test names a plugin that is not there before any web view is made. Where
// an earlier test of this process loaded the engine it says so and skips;
// CTest runs it in a process of its own, where it checks.
class WebViewWithoutEngineTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (testsupport::libraryMapped(QStringLiteral("libplatform_webengine")))
            GTEST_SKIP() << "an earlier test of this process loaded the web engine, which stays for the process";
        keptEngine_ = qgetenv("VARI_ZIDU_WEB_ENGINE");
        qputenv("VARI_ZIDU_WEB_ENGINE", QFile::encodeName(homePath() + "/no-such-engine.so"));
    }
    // Later tests of this process find the engine they found before.
    void TearDown() override
    {
        if (keptEngine_.isEmpty())
            qunsetenv("VARI_ZIDU_WEB_ENGINE");
        else
            qputenv("VARI_ZIDU_WEB_ENGINE", keptEngine_);
        AppTest::TearDown();
    }

private:
    QByteArray keptEngine_;
};

TEST_F(WebViewWithoutEngineTest, SaysSoInItsPlaceAndEveryLoadFailsWithThatReason)
{
    Recorder recorder;
    WebView web(QRect(0, 0, 320, 480));
    web.setDelegate(&recorder);
    web.show();

    const QString notice = QStringLiteral("无法显示网页：未能载入网页引擎");
    auto* label = web.findChild<plat::Label*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), notice);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(web.rect().contains(label->geometry()));
    const QImage shot = web.grab().toImage();
    shot.save(testsupport::screenshotFolder() + "/web_view_without_engine.png");
    int drawn = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            drawn += qGray(shot.pixel(x, y)) < 200;
    EXPECT_GT(drawn, 50);

    const QUrl page(QStringLiteral("http://127.0.0.1:9/page"));
    web.loadRequest(page);
    EXPECT_EQ(recorder.calls, QStringList{"fail"});
    EXPECT_EQ(recorder.lastError, notice);
    EXPECT_EQ(web.url(), page);
    EXPECT_FALSE(web.isLoading());

    recorder.calls.clear();
    web.loadHTMLString(QStringLiteral("<p>本地</p>"));
    EXPECT_EQ(recorder.calls, QStringList{"fail"});

    // A script has no page to run in: its answer is no value, still on the
    // main thread.
    bool answered = false;
    QVariant result = QStringLiteral("unset");
    web.evaluateJavaScript(QStringLiteral("1 + 1"), [&](const QVariant& value) {
        answered = true;
        result = value;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    EXPECT_FALSE(result.isValid());
    EXPECT_FALSE(web.canGoBack());
    EXPECT_FALSE(web.tapAt(QPoint(10, 10)));
    web.reload();
    web.goBack();
    web.stopLoading();
    EXPECT_EQ(recorder.calls, QStringList{"fail"});
}
