#include "VxString.h"

#include <gtest/gtest.h>

TEST(VxStringSmoke, Builds)
{
    EXPECT_EQ(VxString(u"0x1F").ToInt(), 31);
}
