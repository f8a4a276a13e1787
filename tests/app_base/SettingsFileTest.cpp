/*
 * Runs the settings object against two property lists, the bundle's own and the copy stored in the
 * home. A stored copy is used when it can be read and has the bundle's version; otherwise the
 * bundle's file takes its place. Setters change memory only, and savesetting() writes the stored
 * copy. Some tests use the shared instance, others build a local object, which loads from disk as
 * a new launch would.
 */
#include "app/base/ZELKEncrypt.h"
#include "app/base/vari_ziduSettingInfo.h"
#include "tests/support/AppTest.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/SetAside.h"

#include <QFile>
#include <QFileInfo>

namespace {

class SettingsFileTest : public testsupport::AppTest {
protected:
    // This and bundled() read the disk at each call, so they show what was really written and not
    // what a settings object holds in memory.
    static QVariantMap stored() { return plat::PropertyList::read(vari_ziduSettingInfo::storedPath()).toMap(); }
    static QVariantMap bundled() { return plat::PropertyList::read(vari_ziduSettingInfo::bundlePath()).toMap(); }
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper, not
    // the test that called it.
    static void writeStored(const QVariantMap& content)
    {
        ASSERT_TRUE(plat::PropertyList::write(vari_ziduSettingInfo::storedPath(), content));
    }
};

} // namespace

TEST_F(SettingsFileTest, FirstUseCopiesTheBundlesFile)
{
    // Without this check, two empty maps would compare equal below and the copy would seem to
    // work.
    ASSERT_FALSE(bundled().isEmpty());
    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    EXPECT_EQ(&settings, &vari_ziduSettingInfo::getInstance());
    EXPECT_TRUE(vari_ziduSettingInfo::storedPath().startsWith(homePath() + "/Documents/vari_zidu/"));
    EXPECT_EQ(stored(), bundled());
    EXPECT_EQ(settings.version(), bundled().value("version").toString());
    EXPECT_EQ(settings.ip(), bundled().value("http ip").toString());
    EXPECT_EQ(settings.zelk_port(), bundled().value("zelk_port").toInt());
    EXPECT_EQ(settings.im_port(), bundled().value("im_port").toInt());
    EXPECT_EQ(settings.isfirstuse(), bundled().value("isfirstuse").toBool());
    EXPECT_EQ(settings.username(), "");
    EXPECT_EQ(settings.pasword(), "");
}

TEST_F(SettingsFileTest, KeepsTheTypedNameAndTheEncodedPasswordAcrossLaunches)
{
    vari_ziduSettingInfo& settings = vari_ziduSettingInfo::getInstance();
    settings.setUsername(" wang ");
    settings.setPasword("secret");
    // Memory only until saved.
    EXPECT_EQ(stored().value("username").toString(), "");
    // The caller encodes the password; the setter stores whatever text it is given, as the plain
    // "secret" before this shows.
    settings.setPasword(ZELKEncrypt::encodeDES(settings.pasword()));
    settings.savesetting();

    const vari_ziduSettingInfo nextLaunch;
    EXPECT_EQ(nextLaunch.username(), " wang ");
    EXPECT_EQ(nextLaunch.pasword(), ZELKEncrypt::encodeDES("secret"));
    EXPECT_EQ(ZELKEncrypt::decryptDES(nextLaunch.pasword()).trimmed(), "secret");
    EXPECT_EQ(stored().value("pasword").toString(), ZELKEncrypt::encodeDES("secret"));
}

TEST_F(SettingsFileTest, AnotherBundleVersionReplacesTheStoredValues)
{
    QVariantMap old = bundled();
    old.insert("version", "0.9-old");
    old.insert("username", "wang");
    old.insert("pasword", ZELKEncrypt::encodeDES("secret"));
    old.insert("extra", "kept only when the version is the same");
    writeStored(old);

    const vari_ziduSettingInfo launch;
    EXPECT_EQ(launch.version(), bundled().value("version").toString());
    EXPECT_EQ(launch.username(), "");
    EXPECT_EQ(launch.pasword(), "");
    // Comparing the whole file shows that the old copy is replaced and not merged: "extra" is gone
    // too.
    EXPECT_EQ(stored(), bundled());
}

TEST_F(SettingsFileTest, TheSameVersionKeepsEveryStoredValue)
{
    QVariantMap mine = bundled();
    mine.insert("username", "wang");
    mine.insert("zelk_port", 9999);
    mine.insert("extra", "a key the bundle does not have");
    writeStored(mine);

    const vari_ziduSettingInfo launch;
    EXPECT_EQ(launch.username(), "wang");
    EXPECT_EQ(launch.zelk_port(), 9999);
    EXPECT_EQ(stored().value("extra").toString(), "a key the bundle does not have");
}

TEST_F(SettingsFileTest, AnUnreadableStoredCopyCountsAsAFirstUse)
{
    QFile file(vari_ziduSettingInfo::storedPath());
    ASSERT_TRUE(QFileInfo(file).dir().mkpath("."));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text starts with a zero byte, where a plain C string would
    // end: 2 bytes and 20 characters make 22.
    file.write("\x00\x01 not a property list", 22);
    file.close();

    const vari_ziduSettingInfo launch;
    EXPECT_EQ(launch.version(), bundled().value("version").toString());
    EXPECT_EQ(stored(), bundled());
    // The unreadable copy (it held the remembered login) is kept beside it.
    const QStringList aside = plat::setAsideCopiesOf(vari_ziduSettingInfo::storedPath());
    ASSERT_EQ(aside.size(), 1);
    QFile kept(aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("\x00\x01 not a property list", 22));
}
