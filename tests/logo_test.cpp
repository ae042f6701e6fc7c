// The logo's drawing rules, checked on the panel as the program draws it: each
// segment's colour, where its ink starts and ends, and which strokes it may use.
#include <gtest/gtest.h>

#include <algorithm>

#include "harness.h"

namespace {

struct Segment {
    uint8_t row, first, last;  // the cells the segment covers
    uint8_t attribute;
    uint8_t ink_first, ink_last;  // first and last non-blank column
    const char* strokes;          // characters it may use besides blanks
    const char* exactly_one;      // of those, characters it uses exactly once
};

const Segment kSegments[] = {
    {9, 17, 77, 0x0F, 17, 73, "_", ""},       {10, 16, 74, 0x0F, 16, 73, "/_", ""},
    {11, 1, 65, 0x0F, 7, 65, "_/\\|<", "|<"}, {11, 66, 75, 0x08, 66, 72, "_/", "/"},
    {12, 1, 6, 0x08, 6, 6, "/", "/"},         {12, 7, 66, 0x07, 7, 66, "\\_><", "<"},
    {13, 1, 14, 0x08, 6, 14, "\\/_", ""},     {13, 15, 65, 0x07, 15, 65, "\\_/", ""},
    {14, 14, 64, 0x08, 14, 64, "\\/_", ""},
};

TEST(Logo, EverySegmentKeepsItsColourSpanAndStrokes) {
    vhost::Options options;
    options.keys.push_back({10'000'000, vhost::kKeyEnter});
    bool checked = false;
    options.on_wait = [&](emu::WaitKind kind, uint64_t, uint64_t) {
        if (kind != emu::WaitKind::kKey) return;
        checked = true;
        for (const Segment& s : kSegments) {
            const std::string text = test::RowText(s.row, s.first, s.last);
            const std::string where = "row " + std::to_string(s.row) + " columns " + std::to_string(s.first) + "-" +
                                      std::to_string(s.last) + ": \"" + text + "\"";
            for (uint8_t column = s.first; column <= s.last; ++column)
                EXPECT_EQ(s.attribute, emu::g_machine.text[s.row - 1][column - 1].attribute)
                    << where << " column " << int(column);
            EXPECT_EQ(s.ink_first - s.first, text.find_first_not_of(' ')) << where;
            EXPECT_EQ(s.ink_last - s.first, text.find_last_not_of(' ')) << where;
            EXPECT_EQ(std::string::npos, text.find_first_not_of(std::string(" ") + s.strokes)) << where;
            for (const char* one = s.exactly_one; *one; ++one)
                EXPECT_EQ(1, std::count(text.begin(), text.end(), *one)) << where << " '" << *one << "'";
        }
    };
    vhost::Run(options);
    EXPECT_TRUE(checked);
}

}  // namespace
