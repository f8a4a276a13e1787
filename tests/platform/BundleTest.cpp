/*
 * Checks that bundle values and paths are served from Qt resources (":/"), and that an unknown key
 * gives an invalid value and an unknown file an empty path.
 */
#include "platform/foundation/Bundle.h"

#include <gtest/gtest.h>

using plat::Bundle;

TEST(BundleTest, InfoPlistIsLinkedIn)
{
    EXPECT_EQ(Bundle::infoValue("CFBundleVersion").toString(), "2.5.0");
    EXPECT_EQ(Bundle::infoValue("CFBundleShortVersionString").toString(), "2.5.0");
    // Only its presence is checked; the two versions above must match exactly, so a version change
    // has to be made here too.
    EXPECT_FALSE(Bundle::infoValue("CFBundleDisplayName").toString().isEmpty());
    EXPECT_FALSE(Bundle::infoValue("NoSuchKey").isValid());
}

TEST(BundleTest, PathForResource)
{
    EXPECT_EQ(Bundle::pathForResource("Info", "plist"), ":/bundle/Info.plist");
    EXPECT_EQ(Bundle::pathForResource("Info", ".plist"), ":/bundle/Info.plist");
    EXPECT_EQ(Bundle::pathForResource("Info.plist", ""), ":/bundle/Info.plist");
    EXPECT_EQ(Bundle::pathForResource("Missing", "plist"), "");
    // Joined to ":/bundle/" this leads back to the Info.plist found above, so the empty path comes
    // from the "..", not from a missing file.
    EXPECT_EQ(Bundle::pathForResource("../bundle/Info", "plist"), "");
    EXPECT_EQ(Bundle::pathForResource("", ""), "");
}
