#include "services/ChatIds.h"

#include <gtest/gtest.h>

// Before: the prefix was looked for anywhere in an id and everything up to
// its last occurrence was cut, so user 51023 or a group id ending in 1023
// lost digits.
TEST(ChatIdsTest, OnlyALeadingPrefixIsAddedTestedAndStripped)
{
    const struct {
        QString id;
        bool person;
        QString userId;
        QString plainGroupId;
    } cases[] = {
        {"1023_5", true, "5", "_5"},
        {"1023_51023", true, "51023", "_51023"},
        {"51023", false, "51023", "51023"},
        {"102351023", false, "102351023", "51023"},
        {"10231023", false, "10231023", "1023"},
        {"1023", false, "1023", ""},
        {"", false, "", ""},
        {"2_1023_5", false, "2_1023_5", "2_1023_5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(ChatIds::isPersonId(c.id), c.person);
        EXPECT_EQ(ChatIds::userIdOf(c.id), c.userId);
        EXPECT_EQ(ChatIds::plainGroupId(c.id), c.plainGroupId);
    }
    EXPECT_EQ(ChatIds::personId("51023"), "1023_51023");
    EXPECT_EQ(ChatIds::asPersonId("51023"), "1023_51023");
    EXPECT_EQ(ChatIds::asPersonId("1023_5"), "1023_5");
    EXPECT_EQ(ChatIds::groupChatId("51023"), "102351023");
}
