#include "platform/foundation/Device.h"
#include "platform/foundation/AppFolders.h"
#include "tests/support/AppTest.h"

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

    // A damaged record is replaced by a new identifier.
    QFile kept(plat::AppFolders::library() + "/.identifierForVendor");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write("not a uuid");
    kept.close();
    const QString second = plat::Device::identifierForVendor();
    EXPECT_NE(second, first);
    EXPECT_EQ(plat::Device::identifierForVendor(), second);
}
