// The typed keys held while a reply is owed: in order, with their bytes,
// never more than the PC's keyboard buffer holds.
#include <gtest/gtest.h>

#include <string>

#include "console/emulated/line/typed_keys.h"

namespace {

TEST(TypedKeys, FifteenAreHeldInOrderAndTheRestDropped) {
    line::TypedKeys typed;
    line::ClearTypedKeys(typed);
    std::string expected;
    for (uint16_t i = 0; i < 40; ++i) {
        const std::string bytes(1, static_cast<char>('a' + i % 26));
        EXPECT_EQ(i < line::kTypedKeysHeld, line::HoldTypedKey(typed, static_cast<uint16_t>(0x1E00 + i), bytes));
        if (i < line::kTypedKeysHeld) expected += bytes;
    }
    EXPECT_EQ(40u - line::kTypedKeysHeld, typed.dropped);
    EXPECT_EQ(expected, line::TypedKeyBytes(typed));
    uint16_t keystroke = 0;
    ASSERT_TRUE(line::TakeTypedKey(typed, keystroke));
    EXPECT_EQ(0x1E00, keystroke);
    EXPECT_EQ(expected.substr(1), line::TypedKeyBytes(typed));
    EXPECT_TRUE(line::HoldTypedKey(typed, 0x1C0D, "\r")) << "room again once one is taken";
    EXPECT_EQ(expected.substr(1) + "\r", line::TypedKeyBytes(typed));
}

// A key whose sequence is longer than any key's is held as a keystroke, its
// bytes not given back.
TEST(TypedKeys, AKeyTooLongToGiveBackIsHeldWithoutItsBytes) {
    line::TypedKeys typed;
    line::ClearTypedKeys(typed);
    ASSERT_TRUE(line::HoldTypedKey(typed, 0x3D00, std::string(line::kTypedKeyBytes + 1, '9')));
    ASSERT_TRUE(line::HoldTypedKey(typed, 0x1E61, "a"));
    EXPECT_EQ("a", line::TypedKeyBytes(typed));
    uint16_t keystroke = 0;
    ASSERT_TRUE(line::TakeTypedKey(typed, keystroke));
    EXPECT_EQ(0x3D00, keystroke);
    ASSERT_TRUE(line::TakeTypedKey(typed, keystroke));
    EXPECT_FALSE(line::TakeTypedKey(typed, keystroke));
}

}  // namespace
