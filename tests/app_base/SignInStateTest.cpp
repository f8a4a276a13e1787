/*
 * Follows the sign-in state from before a login, through initLogininfo(), to the pictures that
 * arrive later. The text fields are there as soon as initLogininfo() returns, while the head and
 * background pictures are downloaded from the fixture's own HTTP server and announced with
 * kPicturesChanged, so that test has to wait. The state is one object for the process, and a new
 * reply replaces what the last one left. The colour, badge and text height helpers need no login.
 */
#include "app/base/FenwoUDID.h"
#include "app/base/ZELKEncrypt.h"
#include "app/base/globinfo.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OpensslTool.h"
#include "tests/support/Waits.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpActivity.h"
#include "platform/ui/Image.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>

namespace {

class SignInStateTest : public testsupport::AppTest {
protected:
    // A fixed clock would otherwise stay in force for the later tests of the process.
    void TearDown() override
    {
        plat::clearNowForTesting();
        AppTest::TearDown();
    }
    // The recorded reply, its picture addresses moved to the test's server
    // (the sign-in state loads the head and background pictures).
    QVariantMap recordedReply() const
    {
        QFile file(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        // The addresses are replaced in the raw text before parsing, so every field that holds one
        // is covered without being named.
        text.replace("http://127.0.0.1:1/", pictures.baseUrl().toUtf8());
        return QJsonDocument::fromJson(text).toVariant().toMap();
    }
    // The parts are joined without a separator: the server's base address brings the slash, so
    // path is given without a leading one.
    QString pictureAddress(const QString& path) const { return pictures.baseUrl() + path; }
    static QByteArray png(int width, int height, QColor color)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        filled(width, height, color).save(&buffer, "PNG");
        return bytes;
    }
    // The plain text of an `extend` field, decrypted by openssl.
    static QString opened(const QString& extend)
    {
        // The field is hex text around DES data. Decrypting it with an outside tool keeps a
        // mistake in the app's own cipher code from cancelling itself out.
        return QString::fromUtf8(testsupport::opensslEnc("des-ecb", false, kExtendDESKey, {}, false,
                                                         QByteArray::fromHex(extend.toLatin1())));
    }
    static QPixmap filled(int width, int height, QColor color)
    {
        QPixmap p(width, height);
        p.fill(color);
        return p;
    }

    // Each test gets its own server with its fixture, and recordedReply() writes that server's
    // address into the reply.
    testsupport::HttpStandIn pictures;
};

} // namespace

TEST_F(SignInStateTest, BeforeLoginItHoldsTheDeviceValuesOnly)
{
    // The clock is fixed first because both the `extend` text and getDatastring() contain the
    // time, here 20160504102007.
    plat::setNowForTesting(QDateTime(QDate(2016, 5, 4), QTime(10, 20, 7)));
    globinfo& state = globinfo::getInstance();
    EXPECT_EQ(&state, &globinfo::getInstance());
    EXPECT_EQ(state.origin(), "u53B65z6.2.5+rdiv_kpixpm");
    EXPECT_EQ(state.token(), "");
    EXPECT_EQ(state.imei(), FenwoUDID::value().left(14));
    EXPECT_EQ(state.imei().size(), 14);
    EXPECT_FALSE(state.phone_system().isEmpty());
    EXPECT_FALSE(state.phone_model().isEmpty());
    // A null QString also compares equal to "", so isNull() is needed to tell a field that was
    // never filled from an empty one.
    EXPECT_TRUE(state.user_id().isNull());
    EXPECT_TRUE(state.type().isNull());
    EXPECT_TRUE(state.imuser_id().isNull());
    EXPECT_TRUE(state.logoimage().isNull());
    EXPECT_EQ(state.grouplist(), nullptr);
    // The decrypted text is token, time and a number of one to six digits, joined by commas. There
    // is no token before a login, so it starts with a comma; spaces at the end are allowed.
    EXPECT_TRUE(QRegularExpression(R"(^,20160504102007,\d{1,6} *$)").match(opened(state.getextend())).hasMatch());
    EXPECT_EQ(globinfo::getDatastring(), "20160504102007");
}

TEST_F(SignInStateTest, ARecordedTeacherReplyFillsEveryField)
{
    globinfo& state = globinfo::getInstance();
    state.initLogininfo(recordedReply());

    // The fields are paired with their expected values. `origin` is in the list because a login
    // must leave it as it was before.
    const std::pair<QString, QString> fields[] = {
        {state.token(), "8f2c1e6a9b7d4c3e8a1f5b2d7c9e0a4b"},
        {state.classid(), "3301"},
        {state.classzz(), QString::fromUtf8("王老师")},
        {state.classname(), QString::fromUtf8("三年级(2)班")},
        {state.headimageurl_big(), pictureAddress("classSpace/upload/header/big/4711.jpg")},
        {state.headimageurl_mid(), pictureAddress("classSpace/upload/header/mid/4711.jpg")},
        {state.headimageurl_small(), pictureAddress("classSpace/upload/header/small/4711.jpg")},
        {state.personal_center_bg_url(), pictureAddress("classSpace/upload/bg/4711.jpg")},
        {state.user_id(), "4711"},
        {state.login_name(), "wanglaoshi"},
        {state.sex(), QString::fromUtf8("女")},
        {state.name(), QString::fromUtf8("王芳")},
        {state.nickname(), QString::fromUtf8("芳老师")},
        {state.type(), "1"},
        {state.imuser_id(), "4711"},
        {state.origin(), "u53B65z6.2.5+rdiv_kpixpm"},
    };
    for (const auto& [actual, expected] : fields)
        EXPECT_EQ(actual, expected);
    EXPECT_FALSE(state.logoimage().isNull()); // the placeholder head
    EXPECT_TRUE(state.bgimage().isNull());    // no picture before it has come
    // After a login the group list exists but is empty; before it, the pointer is null.
    ASSERT_NE(state.grouplist(), nullptr);
    EXPECT_TRUE(state.grouplist()->isEmpty());

    // `extend` is now built from the reply's token.
    EXPECT_TRUE(opened(state.getextend()).startsWith("8f2c1e6a9b7d4c3e8a1f5b2d7c9e0a4b,"));
}

TEST_F(SignInStateTest, TheHeadAndBackgroundPicturesLoadFromTheirAddresses)
{
    // The replies must be in place before initLogininfo(), which starts the downloads. Of the
    // three head sizes only the middle one is served, as that is the one shown.
    pictures.on("GET", "/classSpace/upload/header/mid/4711.jpg",
                testsupport::StandInReply::text(png(60, 60, Qt::red), "image/png"));
    pictures.on("GET", "/classSpace/upload/bg/4711.jpg",
                testsupport::StandInReply::text(png(640, 360, Qt::darkGreen), "image/png"));
    int changes = 0;
    QObject observer;
    plat::NotificationCenter::defaultCenter().addObserver(&observer, globinfo::kPicturesChanged,
                                                          [&](const plat::Notification&) { ++changes; });
    globinfo& state = globinfo::getInstance();
    state.initLogininfo(recordedReply());
    // The key is taken before the wait lets the downloads finish, so a different key later proves
    // that the picture was swapped.
    const qint64 placeholder = state.logoimage().cacheKey();
    // One notification comes for each picture, the head and the background, in either order.
    ASSERT_TRUE(testsupport::waitUntil([&] { return changes == 2; }));
    EXPECT_NE(state.logoimage().cacheKey(), placeholder);
    EXPECT_EQ(state.logoimage().toImage().pixelColor(30, 30), QColor(Qt::red));
    EXPECT_EQ(state.bgimage().size(), QSize(640, 360));
    EXPECT_EQ(state.bgimage().toImage().pixelColor(300, 100), QColor(Qt::darkGreen));

    // Without addresses, or with addresses that give no picture, the next
    // login keeps the placeholder head and no background.
    pictures.on("GET", "/gone.jpg", testsupport::StandInReply::text("", "text/plain", 404));
    // The null address stands for a reply without pictures, the other one is answered with 404.
    for (const QString& address : {QString(), pictureAddress("gone.jpg")}) {
        SCOPED_TRACE(address.toStdString());
        state.initLogininfo(
            {{"id", 1}, {"type", 1}, {"headImageUrl_mid", address}, {"personal_center_bg_url", address}});
        // No notification comes in these cases, so the test waits until no download is pending;
        // with the null address that can be true at once.
        ASSERT_TRUE(testsupport::waitUntil([&] { return plat::pendingImageDownloads() == 0; }));
        // Equal cache keys mean the very same pixmap data, not just a similar picture.
        EXPECT_EQ(state.logoimage().cacheKey(), plat::Image::named("avatar_0.png").cacheKey());
        EXPECT_TRUE(state.bgimage().isNull());
    }
    // Neither going back to the placeholder nor a failed download posts a notification, so the
    // count stays at 2.
    EXPECT_EQ(changes, 2);
}

TEST_F(SignInStateTest, ChatUserIdFollowsTheUserType)
{
    // Users whose type is not 1 take this name as their chat id, so it has to be set before the
    // replies are read.
    vari_ziduSettingInfo::getInstance().setUsername("13800138000");
    globinfo& state = globinfo::getInstance();
    // Type 1, as a number or as text, uses the user id for chat; type 3 or no type uses the name
    // from the settings. The sex is taken over when it is a word such as 男, while the number 1 or
    // a missing value gives 未知.
    struct Case {
        QVariantMap reply;
        QString user_id;
        QString imuser_id;
        QString sex;
    } cases[] = {
        {{{"id", 4711}, {"type", 1}, {"sex", 1}}, "4711", "4711", QString::fromUtf8("未知")},
        {{{"id", "4711"}, {"type", "1"}}, "4711", "4711", QString::fromUtf8("未知")},
        {{{"id", 52}, {"type", 3}, {"sex", QString::fromUtf8("男")}}, "52", "13800138000", QString::fromUtf8("男")},
        {{{"id", 52}}, "52", "13800138000", QString::fromUtf8("未知")},
    };
    for (const Case& c : cases) {
        state.initLogininfo(c.reply);
        EXPECT_EQ(state.user_id(), c.user_id);
        EXPECT_EQ(state.imuser_id(), c.imuser_id);
        EXPECT_EQ(state.sex(), c.sex);
    }
    // Fields the new reply lacks become nil.
    state.initLogininfo(recordedReply());
    state.initLogininfo({{"id", 1}, {"type", 1}});
    EXPECT_TRUE(state.classname().isNull());
    EXPECT_TRUE(state.token().isNull());
}

TEST_F(SignInStateTest, ColourAndBadgeHelpers)
{
    // Two hex digits make one channel: 23, ba and ff are 35, 186 and 255. The text "zz11" is cut
    // the same way: zz reads as 0, 11 is green, and the missing blue is 0.
    const QColor blue = globinfo::stringTOColor("23baff");
    EXPECT_EQ(blue.rgba(), qRgba(35, 186, 255, 255));
    EXPECT_EQ(globinfo::stringTOColor("666d77").rgba(), qRgba(0x66, 0x6d, 0x77, 255));
    // Bad text never crashes: what is missing or not hex reads as 0.
    EXPECT_EQ(globinfo::stringTOColor("zz11").rgba(), qRgba(0, 0x11, 0, 255));
    EXPECT_EQ(globinfo::stringTOColor("").rgba(), qRgba(0, 0, 0, 255));

    const QPixmap icon = globinfo::addImage(filled(30, 30, Qt::red), filled(15, 15, Qt::blue));
    // Half of the badge hangs over the right edge: it starts at 30 - 15/2 = 22.5 and ends at 37.5,
    // which is the new width. The height stays 30.
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(37.5, 30));
    const QImage pixels = icon.toImage();
    // The image is addressed in device pixels, so each point below is multiplied by the ratio.
    const qreal r = icon.devicePixelRatio();
    EXPECT_EQ(pixels.pixelColor(int(10 * r), int(20 * r)), QColor(Qt::red));
    EXPECT_EQ(pixels.pixelColor(int(23 * r), int(5 * r)), QColor(Qt::blue)); // badge starts at x 22.5
    EXPECT_EQ(pixels.pixelColor(int(22 * r), int(5 * r)), QColor(Qt::red));
    EXPECT_EQ(pixels.pixelColor(int(36 * r), int(20 * r)).alpha(), 0); // below the badge
    // The requested size of 1 x 1 has no effect: the picture keeps its own.
    EXPECT_EQ(globinfo::OriginImage(icon, QSizeF(1, 1)).deviceIndependentSize(), icon.deviceIndependentSize());
}

TEST_F(SignInStateTest, TextHeightIsAWholeNumberWithinTheLimit)
{
    const QFont font("WenQuanYi Micro Hei", 15);
    const int one = globinfo::getHeightWithText(font, QString::fromUtf8("新闻"), 300);
    EXPECT_GT(one, 0);
    // The text has 4 * 40 = 160 characters, far more than five lines of width 100 can take. The
    // loose bound keeps the test free of exact font metrics.
    EXPECT_GT(globinfo::getHeightWithText(font, QString::fromUtf8("新闻资讯").repeated(40), 100), 5 * one);
    // 3000 letters in a width of 10 would need more height than the limit, so the result stops at
    // exactly 20000.
    EXPECT_EQ(globinfo::getHeightWithText(font, QString(3000, QLatin1Char('x')), 10), 20000);
}
