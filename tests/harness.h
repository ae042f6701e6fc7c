// Helpers shared by the tests: the screen as a value (parsed from golden
// fixtures or taken from the machine, edited where a case differs, compared
// with a readable diff), and the machine as found at chosen moments.
#pragma once

#include <stdint.h>

#include <array>
#include <iosfwd>
#include <string>

#include "console/emulated/machine/machine.h"
#include "console/emulated/virtual/virtual_host.h"

namespace test {

// What the display shows: 25 rows of 80 characters and their attributes, and
// the cursor. Positions are counted from 1.
struct Screen {
    std::array<std::string, emu::kRows> text;
    std::array<std::array<uint8_t, emu::kColumns>, emu::kRows> attributes{};
    uint8_t cursor_column = 1;
    uint8_t cursor_row = 1;
    bool cursor_visible = true;
    uint8_t cursor_start = 0x06;  // the BIOS shape values
    uint8_t cursor_end = 0x07;

    // Edits, for a screen expected to differ from a golden one: `chars` from
    // (column, row) on, in `attribute`, or in the attributes already there.
    Screen& Put(uint8_t column, uint8_t row, const std::string& chars, uint8_t attribute);
    Screen& PutText(uint8_t column, uint8_t row, const std::string& chars);
    Screen& Cursor(uint8_t column, uint8_t row);

    uint8_t Attribute(uint8_t column, uint8_t row) const { return attributes[row - 1][column - 1]; }

    friend bool operator==(const Screen&, const Screen&) = default;
};

// The machine's screen now.
Screen CurrentScreen();

// Every cell a blank in `attribute`, the cursor as given.
Screen BlankScreen(uint8_t attribute, uint8_t cursor_column, uint8_t cursor_row, bool cursor_visible,
                   uint8_t cursor_start, uint8_t cursor_end);

// fixtures/<name>.screen: 25 rows of characters between bars, 25 rows of
// attributes in hex, then "cursor COLUMN ROW visible|hidden START END"; lines
// starting with '#' are comments. A fixture that does not parse fails the
// test that reads it.
Screen GoldenScreen(const std::string& name);

// The text of fixtures/<file> (the name with its extension) without its
// comment lines; empty when there is no such file.
std::string ReadFixture(const std::string& file);

// The fixture form of a screen, and gtest's way of printing one.
std::string FormatScreen(const Screen& screen);
void PrintTo(const Screen& screen, std::ostream* out);

// Empty when equal; otherwise each differing text row, attribute row and the
// cursor, expected above actual, with a caret under the first differing cell.
std::string DiffScreens(const Screen& expected, const Screen& actual);

// Asserts (gtest) that `actual` is `expected`, printing the diff.
void ExpectScreen(const Screen& expected, const Screen& actual, const std::string& what);
// Asserts that the current screen is fixtures/<name>.screen.
void ExpectScreen(const std::string& name);

// A screen as found: every cell `character` in `attribute`, cursor at (column,
// row), counted from 1.
void FillScreen(uint8_t character, uint8_t attribute, uint8_t column, uint8_t row);

bool CursorVisible();

// The characters of one row, columns first..last counted from 1.
std::string RowText(uint8_t row, uint8_t first = 1, uint8_t last = 80);

// Options for an ordinary run: a key in the keyboard buffer at the start.
vhost::Options OrdinaryRun();

}  // namespace test
