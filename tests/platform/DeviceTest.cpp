#include "platform/foundation/Device.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/SetAside.h"
#include "tests/support/AppTest.h"
#include "tests/support/FullDisk.h"

#include <QFile>
#include <QRegularExpression>

class DeviceTest : public testsupport::AppTest {};

TEST_F(DeviceTest, VendorIdentifierIsAnUpperCaseUuidKeptForTheAppsHome)
{
    const QString first = plat::Device::identifierForVendor();
    EXPECT_TRUE(
        QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(plat::Device::identifierForVendor(), first);

    // A damaged record is replaced by a new identifier...
    QFile kept(plat::AppFolders::library() + "/.identifierForVendor");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write("not a uuid");
    kept.close();
    const QString second = plat::Device::identifierForVendor();
    EXPECT_NE(second, first);
    EXPECT_EQ(plat::Device::identifierForVendor(), second);
    // ... and the damaged record is kept beside it.
    const QStringList aside = plat::setAsideCopiesOf(kept.fileName());
    ASSERT_EQ(aside.size(), 1);
    QFile old(aside.first());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "not a uuid");
}

// An identifier that cannot be kept leaves no empty record behind: the next
// start makes one and keeps it.
TEST_F(DeviceTest, FullDiskKeepsNoEmptyRecord)
{
    const QString path = plat::AppFolders::library() + "/.identifierForVendor";
    {
        testsupport::FullDisk full;
        EXPECT_FALSE(plat::Device::identifierForVendor().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(path));
    const QString kept = plat::Device::identifierForVendor();
    EXPECT_EQ(plat::Device::identifierForVendor(), kept);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()), kept);
}
