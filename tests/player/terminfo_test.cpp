// What the player reads of a terminal's terminfo entry, from entries tic
// compiles into a private database: the colours, bce and cursor addressing
// as the entry says, and rep taken only where the entry's own sequence is the
// renderer's CSI n b, whatever the entry's rep is made of.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "console/emulated/hosts/player/terminfo.h"

namespace {

// A database of its own in a new folder, named by TERMINFO for the lookups.
class TerminfoTest : public testing::Test {
  protected:
    void SetUp() override {
        char folder[] = "/tmp/mireway-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
        setenv("TERMINFO", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TERMINFO");
        if (!folder_.empty()) (void)!system(("rm -rf '" + folder_ + "'").c_str());
    }
    // Compiles the entry `name` with `capabilities` (terminfo source, as an
    // entry's lines after its name) into the database.
    void Compile(const std::string& name, const std::string& capabilities) {
        const std::string source = folder_ + "/" + name + ".src";
        std::ofstream(source) << name << ",\n\t" << capabilities << "\n";
        ASSERT_EQ(system(("tic -x -o '" + folder_ + "' '" + source + "' 2>/dev/null").c_str()), 0) << capabilities;
    }
    std::string folder_;
};

TEST_F(TerminfoTest, RepIsTakenOnlyWhereItsSequenceIsTheRenderersAndNeverEvaluatedWithAStringParameter) {
    struct Case {
        const char* what;
        const char* rep;  // null: none
        bool repeats_glyphs;
    };
    const Case cases[] = {
        {"xterm's", "%p1%c\\E[%p2%{1}%-%db", true},
        {"none", nullptr, false},
        {"the count not less one", "%p1%c\\E[%p2%db", false},
        {"another sequence", "%p1%c\\E[%p2%{1}%-%dZ", false},
        // Evaluated with a character and a number, the first parameter
        // popped as a string is the character read as a pointer: the lookup
        // died of SIGSEGV.
        {"a string parameter", "%p1%s\\E[%p2%db", false},
        {"a string parameter with a width", "%p1%:-3s\\E[%p2%db", false},
        {"a string parameter by %l", "%p1%l%c\\E[%p2%db", false},
        {"a string parameter after a literal percent", "%%%p1%s\\E[%p2%db", false},
        {"a string parameter behind a variable named %", "%p1%P%%p1%s", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "mireway-rep-" + std::to_string(n++);
        std::string capabilities = "colors#256, bce, cup=\\E[%i%p1%d;%p2%dH,";
        if (c.rep != nullptr) capabilities += std::string(" rep=") + c.rep + ",";
        ASSERT_NO_FATAL_FAILURE(Compile(name, capabilities));
        const terminal::TerminfoColours found = terminal::LookUpTerminfoColours(name.c_str(), -1);
        EXPECT_TRUE(found.described) << c.what;
        EXPECT_EQ(found.colours, 256) << c.what;
        EXPECT_TRUE(found.bce) << c.what;
        EXPECT_TRUE(found.csi_cursor) << c.what;
        EXPECT_EQ(found.repeats_glyphs, c.repeats_glyphs) << c.what;
    }
}

TEST_F(TerminfoTest, ColoursAndCursorAreWhatTheEntrySays) {
    struct Case {
        const char* what;
        const char* capabilities;
        bool rgb;
        int colours;
        bool cursor_addressing;
        bool csi_cursor;
    };
    const Case cases[] = {
        {"direct colour by RGB", "colors#0x1000000, RGB, cup=\\E[%i%p1%d;%p2%dH,", true, 0x1000000, true, true},
        {"direct colour by Tc", "colors#256, Tc, cup=\\E[%i%p1%d;%p2%dH,", true, 256, true, true},
        {"eight colours, cup not CSI", "colors#8, cup=\\E=%p1%' '%+%c%p2%' '%+%c,", false, 8, true, false},
        {"no colours, no cup", "am,", false, 0, false, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "mireway-colours-" + std::to_string(n++);
        ASSERT_NO_FATAL_FAILURE(Compile(name, c.capabilities));
        const terminal::TerminfoColours found = terminal::LookUpTerminfoColours(name.c_str(), -1);
        EXPECT_TRUE(found.described) << c.what;
        EXPECT_EQ(found.rgb, c.rgb) << c.what;
        EXPECT_EQ(found.colours, c.colours) << c.what;
        EXPECT_EQ(found.cursor_addressing, c.cursor_addressing) << c.what;
        EXPECT_EQ(found.csi_cursor, c.csi_cursor) << c.what;
    }
    EXPECT_FALSE(terminal::LookUpTerminfoColours("mireway-no-such-terminal", -1).described);
}

}  // namespace
