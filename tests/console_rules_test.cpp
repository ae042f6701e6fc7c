// The rules every console shares, on a small fake screen and a fake console:
// the teletype's control characters, wrap and scroll, the break action and
// EndProgram's order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/runtime/console_rules.h"
#include "console/runtime/end_program.h"

namespace {

// Differs from kCurrent, so Attributes can tell an untouched cell from a written or blanked one.
constexpr uint8_t kFound = 0x11;  // every cell before the write
constexpr uint8_t kCurrent = 0x2F;

// Four columns by three rows. Attributes read back as '.' for the one found
// there and 'N' for the current one.
struct FakeScreen {
    // Row first here, column first in Read and Write. Each word holds the character in its low
    // byte and the attribute in its high one, so 'a' in 11h is 1161h.
    uint16_t cells[3][4];
    int scrolls = 0;

    FakeScreen() {
        const char* rows[3] = {"abcd", "efgh", "ijkl"};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column) cells[row][column] = CellOf(rows[row][column], kFound);
    }
    uint16_t Read(uint8_t column, uint8_t row) { return cells[row][column]; }
    void Write(uint8_t column, uint8_t row, uint16_t cell) { cells[row][column] = cell; }
    // Counts and moves nothing: the rows themselves have to be shifted through Read and Write.
    void Scrolled() { ++scrolls; }

    std::string Text(int row) const {
        std::string text;
        for (uint16_t cell : cells[row]) text += static_cast<char>(cell & 0xFF);
        return text;
    }
    std::string Attributes(int row) const {
        std::string text;
        // A third attribute gives '?', which no expected row contains, so a stray value fails the
        // comparison.
        for (uint16_t cell : cells[row]) text += (cell >> 8) == kFound ? '.' : (cell >> 8) == kCurrent ? 'N' : '?';
        return text;
    }
};

constexpr ConsoleWindow kWindow{4, 3};

TEST(Teletype, ControlCharactersWrapAndScroll) {
    struct Case {
        const char* name;
        CursorPosition from;
        // A std::string with its own length, since a plain C string would end at the NUL that one
        // case writes as a glyph.
        std::string chars;
        std::string text[3];
        const char* attributes[3];
        CursorPosition to;
        int scrolls;
    };
    // Positions count from 0, though the names speak of column 1. In the window's wrap case x and
    // y fill columns 2 and 3 of row 0, the cursor goes on to column 0 of row 1, and z lands there
    // and leaves it at 1, 1. A wrap does not wait for the next glyph: one x in the last cell
    // already scrolls and leaves the cursor at 0, 2.
    const Case cases[] = {
        {"glyphs at the cursor", {0, 0}, "xy", {"xycd", "efgh", "ijkl"}, {"NN..", "....", "...."}, {2, 0}, 0},
        {"CR to column 1", {2, 1}, "\rz", {"abcd", "zfgh", "ijkl"}, {"....", "N...", "...."}, {1, 1}, 0},
        {"LF keeps the column", {2, 0}, "\nz", {"abcd", "efzh", "ijkl"}, {"....", "..N.", "...."}, {3, 1}, 0},
        {"BS one column back", {2, 0}, "\bz", {"azcd", "efgh", "ijkl"}, {".N..", "....", "...."}, {2, 0}, 0},
        {"BS stops at column 1", {0, 1}, "\b\bz", {"abcd", "zfgh", "ijkl"}, {"....", "N...", "...."}, {1, 1}, 0},
        {"BEL neither writes nor moves", {1, 0}, "\az", {"azcd", "efgh", "ijkl"}, {".N..", "....", "...."}, {2, 0}, 0},
        {"NUL and FFh are glyphs",
         {0, 2},
         std::string("\0\xFF", 2),
         {"abcd", "efgh", std::string("\0\xFFkl", 4)},
         {"....", "....", "NN.."},
         {2, 2},
         0},
        {"the window's last column wraps",
         {2, 0},
         "xyz",
         {"abxy", "zfgh", "ijkl"},
         {"..NN", "N...", "...."},
         {1, 1},
         0},
        {"LF on the last row scrolls in the current colour",
         {1, 2},
         "\n",
         {"efgh", "ijkl", "    "},
         {"....", "....", "NNNN"},
         {1, 2},
         1},
        {"a wrap on the last row scrolls", {3, 2}, "x", {"efgh", "ijkx", "    "}, {"....", "...N", "NNNN"}, {0, 2}, 1},
        {"CR LF on the last row", {1, 2}, "^C\r\n", {"efgh", "i^Cl", "    "}, {"....", ".NN.", "NNNN"}, {0, 2}, 1},
    };
    for (const Case& c : cases) {
        FakeScreen screen;
        CursorPosition at = c.from;
        // The cursor is moved in place in at. The length is one byte, so a call takes 255
        // characters at most.
        TeletypeText(screen, kWindow, at, c.chars.data(), static_cast<uint8_t>(c.chars.size()), kCurrent);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(c.text[row], screen.Text(row)) << c.name << ", row " << row + 1;
            EXPECT_EQ(c.attributes[row], screen.Attributes(row)) << c.name << ", row " << row + 1;
        }
        EXPECT_EQ(c.to.column, at.column) << c.name;
        EXPECT_EQ(c.to.row, at.row) << c.name;
        EXPECT_EQ(c.scrolls, screen.scrolls) << c.name;
    }
}

TEST(Teletype, FillWindowRowsBlanksOnlyTheRowsAskedFor) {
    FakeScreen screen;
    // Rows count from 0 and the end is exclusive: 1 to 3 blanks rows 1 and 2, and no scroll is
    // reported.
    FillWindowRows(screen, kWindow, 1, 3, kCurrent);
    EXPECT_EQ("abcd", screen.Text(0));
    EXPECT_EQ("    ", screen.Text(1));
    EXPECT_EQ("NNNN", screen.Attributes(2));
    EXPECT_EQ(0, screen.scrolls);
}

// Every call the rules make, in order.
struct Log {
    std::vector<std::string> calls;
};

// Thrown where a real console or system would end the program, so a function that may not return
// still hands control back to the test.
struct Ended {
    uint16_t code;
};

struct FakeConsole {
    Log& log;
    bool flag;
    // Reads and clears the flag in one step, so one break is acted on once.
    bool TakeBreakFlag() {
        log.calls.push_back("take flag");
        const bool was = flag;
        flag = false;
        return was;
    }
    void DiscardTypeAhead() { log.calls.push_back("discard type-ahead"); }
    void Write(const char* chars, uint8_t length) { log.calls.push_back("write " + std::string(chars, length)); }
    [[noreturn]] void End(uint16_t code) { throw Ended{code}; }
};

TEST(BreakRule, AClearFlagDoesNothingASetOneWritesCaretCAndEndsWith255) {
    Log log;
    // Starts out held for both halves: a clear flag must leave the held key alone, a set one must
    // drop it along with the type-ahead.
    HeldScanCode held{true, 0x3B};
    FakeConsole clear{log, false};
    ActOnBreakFlag(clear, held);
    EXPECT_EQ(std::vector<std::string>{"take flag"}, log.calls);
    EXPECT_TRUE(held.held);

    log.calls.clear();
    FakeConsole set{log, true};
    try {
        ActOnBreakFlag(set, held);
        ADD_FAILURE() << "the break did not end the program";
    } catch (const Ended& ended) {
        EXPECT_EQ(255, ended.code);
    }
    EXPECT_EQ((std::vector<std::string>{"take flag", "discard type-ahead", "write ^C\r\n"}), log.calls);
    EXPECT_FALSE(held.held);
    EXPECT_FALSE(set.flag);
}

struct FakeSystem {
    Log& log;
    void ClearBreakFlag() { log.calls.push_back("clear flag"); }
    // Returns, as when no break is pending, so the steps that follow it can be logged.
    void ActOnBreak() { log.calls.push_back("break test"); }
    void RestoreVectors() { log.calls.push_back("restore vectors"); }
    void WriteStandardOutput(const char* bytes, uint8_t length) {
        log.calls.push_back("output " + std::string(bytes, length));
    }
    [[noreturn]] void Exit(uint8_t exit_code) { throw Ended{exit_code}; }
};

TEST(EndProgramOrder, BreakTestThenVectorsThenTheReportOfARunTimeErrorOnlyThenTheLowByte) {
    struct Case {
        const char* name;
        RunTimeError error;
        uint16_t code;
        std::vector<std::string> calls;
        uint8_t exit_code;
    };
    // A run-time error clears the flag in place of the break test, so a pending break cannot end
    // the program before the report. 12Ah is 298, and its low byte 2Ah is 42, which is both the
    // number in the report and the exit code; the address is written in hex. In the same way 1FFh
    // ends as FFh.
    const Case cases[] = {
        {"normal end", {false, 0, 0}, 0, {"break test", "restore vectors"}, 0},
        {"a code above 255", {false, 0, 0}, 0x1FF, {"break test", "restore vectors"}, 0xFF},
        {"run-time error",
         {true, 0x1234, 0xABCD},
         0x12A,
         {"clear flag", "restore vectors", "output Runtime error 042 at 1234:ABCD.\r\n"},
         42},
    };
    for (const Case& c : cases) {
        Log log;
        FakeSystem system{log};
        try {
            EndProgramInOrder(system, c.error, c.code);
        } catch (const Ended& ended) {
            EXPECT_EQ(c.exit_code, ended.code) << c.name;
        }
        EXPECT_EQ(c.calls, log.calls) << c.name;
    }
}

}  // namespace
