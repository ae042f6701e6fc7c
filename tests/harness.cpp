/*
 * Turns the emulated machine's display into Screen values that tests compare with fixture text. A
 * fixture goes through FixtureLines and ParseScreen into a Screen, while CurrentScreen builds
 * another from emu::g_machine; DiffScreens then turns both back into fixture-style lines and
 * reports those that differ. The parser and the formatter have to agree on one text form, so a
 * change to either needs the same change in the other. Screen positions count from 1 and the
 * machine's from 0, and the conversion happens here.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

namespace test {

Screen& Screen::Put(uint8_t column, uint8_t row, const std::string& chars, uint8_t attribute) {
    PutText(column, row, chars);
    for (size_t i = 0; i < chars.size(); ++i) attributes[row - 1][column - 1 + i] = attribute;
    return *this;
}

Screen& Screen::PutText(uint8_t column, uint8_t row, const std::string& chars) {
    // Replacing as many characters as are inserted keeps the row at 80. The text has to end by
    // column 80: three characters put at column 79 would replace two and leave a row of 81.
    text[row - 1].replace(column - 1, chars.size(), chars);
    return *this;
}

Screen& Screen::Cursor(uint8_t column, uint8_t row) {
    cursor_column = column;
    cursor_row = row;
    return *this;
}

Screen CurrentScreen() {
    const emu::Machine& m = emu::g_machine;
    Screen screen;
    for (int row = 0; row < emu::kRows; ++row)
        for (int column = 0; column < emu::kColumns; ++column) {
            // The rows of a new Screen are empty strings, so appending 80 characters gives each
            // its full width.
            screen.text[row] += static_cast<char>(m.text[row][column].character);
            screen.attributes[row][column] = m.text[row][column].attribute;
        }
    screen.cursor_column = static_cast<uint8_t>(m.cursor_column + 1);
    screen.cursor_row = static_cast<uint8_t>(m.cursor_row + 1);
    // Derived from the same start value that is copied raw below, so a hidden cursor shows in both
    // fields.
    screen.cursor_visible = CursorVisible();
    screen.cursor_start = m.cursor_start;
    screen.cursor_end = m.cursor_end;
    return screen;
}

// Visibility and cursor_start are set independently here. To equal a CurrentScreen with a hidden
// cursor, the start value passed must carry bit 0x20 as well.
Screen BlankScreen(uint8_t attribute, uint8_t cursor_column, uint8_t cursor_row, bool cursor_visible,
                   uint8_t cursor_start, uint8_t cursor_end) {
    Screen screen;
    for (auto& row : screen.text) row = std::string(emu::kColumns, ' ');
    for (auto& row : screen.attributes) row.fill(attribute);
    screen.Cursor(cursor_column, cursor_row);
    screen.cursor_visible = cursor_visible;
    screen.cursor_start = cursor_start;
    screen.cursor_end = cursor_end;
    return screen;
}

namespace {

// A file that can't be opened yields no lines, which ParseScreen then reports as "0 lines, not
// 51". Empty lines are kept and count towards the total.
std::vector<std::string> FixtureLines(const std::string& file_name) {
    std::ifstream file(std::string(MIREWAY_FIXTURES) + "/" + file_name);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        if (line.empty() || line[0] != '#') lines.push_back(line);
    return lines;
}

// Accepts capitals only, the digits AttributeRow writes; -1 marks anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reason the lines are no screen, or "".
std::string ParseScreen(const std::vector<std::string>& lines, Screen& screen) {
    // Checked first because the indexing below and lines.back() rely on all 51 lines being there.
    if (lines.size() != 2 * emu::kRows + 1) return std::to_string(lines.size()) + " lines, not 51";
    for (int row = 0; row < emu::kRows; ++row) {
        const std::string& line = lines[row];
        if (line.size() != emu::kColumns + 2u || line.front() != '|' || line.back() != '|')
            return "text row " + std::to_string(row + 1) + " is not 80 characters between bars";
        screen.text[row] = line.substr(1, emu::kColumns);
    }
    for (int row = 0; row < emu::kRows; ++row) {
        const std::string& line = lines[emu::kRows + row];
        if (line.size() != size_t{2} * emu::kColumns)
            return "attribute row " + std::to_string(row + 1) + " is not 160 digits";
        for (int column = 0; column < emu::kColumns; ++column) {
            // Two digits make a cell, high half first: column 3 reads digits 6 and 7, and "1F"
            // becomes 1 << 4 | 15 = 0x1F.
            const int high = HexDigit(line[2 * size_t(column)]), low = HexDigit(line[2 * size_t(column) + 1]);
            if (high < 0 || low < 0) return "attribute row " + std::to_string(row + 1) + " holds a non-hex digit";
            screen.attributes[row][column] = static_cast<uint8_t>(high << 4 | low);
        }
    }
    int column = 0, row = 0;
    unsigned start = 0, end = 0;
    char visibility[16] = {};
    // All five fields must convert. %15s leaves room in the 16-byte buffer for the terminating
    // zero.
    if (sscanf(lines.back().c_str(), "cursor %d %d %15s %X %X", &column, &row, visibility, &start, &end) != 5 ||
        (std::string(visibility) != "visible" && std::string(visibility) != "hidden"))
        return "no cursor line: " + lines.back();
    screen.Cursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    screen.cursor_visible = std::string(visibility) == "visible";
    screen.cursor_start = static_cast<uint8_t>(start);
    screen.cursor_end = static_cast<uint8_t>(end);
    return "";
}

std::string AttributeRow(const Screen& screen, int row) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line;
    for (uint8_t attribute : screen.attributes[row]) {
        line += kHex[attribute >> 4];
        line += kHex[attribute & 0xF];
    }
    return line;
}

std::string CursorLine(const Screen& screen) {
    char line[64];
    snprintf(line, sizeof line, "cursor %d %d %s %02X %02X", screen.cursor_column, screen.cursor_row,
             screen.cursor_visible ? "visible" : "hidden", screen.cursor_start, screen.cursor_end);
    return line;
}

// The caret's column is the length of the common prefix, after 11 blanks that match the width of
// both labels. When one line is a prefix of the other, it stands just past the shorter one.
void DiffLine(std::ostringstream& diff, const std::string& what, const std::string& want, const std::string& got) {
    if (want == got) return;
    size_t column = 0;
    while (column < want.size() && column < got.size() && want[column] == got[column]) ++column;
    diff << what << ":\n  expected " << want << "\n  actual   " << got << "\n           " << std::string(column, ' ')
         << "^\n";
}

}  // namespace

Screen GoldenScreen(const std::string& name) {
    Screen screen;
    const std::string problem = ParseScreen(FixtureLines(name + ".screen"), screen);
    // ADD_FAILURE doesn't stop the test, so the caller goes on with a screen filled only as far as
    // parsing got.
    if (!problem.empty()) ADD_FAILURE() << "fixtures/" << name << ".screen: " << problem;
    return screen;
}

std::string ReadFixture(const std::string& file) {
    std::string text;
    for (const std::string& line : FixtureLines(file)) text += line + "\n";
    return text;
}

std::string FormatScreen(const Screen& screen) {
    std::string out;
    for (const std::string& row : screen.text) out += "|" + row + "|\n";
    for (int row = 0; row < emu::kRows; ++row) out += AttributeRow(screen, row) + "\n";
    return out + CursorLine(screen) + "\n";
}

// gtest finds this by argument-dependent lookup, so it has to stay in Screen's namespace.
void PrintTo(const Screen& screen, std::ostream* out) { *out << "\n" << FormatScreen(screen); }

std::string DiffScreens(const Screen& expected, const Screen& actual) {
    std::ostringstream diff;
    for (int row = 0; row < emu::kRows; ++row)
        DiffLine(diff, "text row " + std::to_string(row + 1), "|" + expected.text[row] + "|",
                 "|" + actual.text[row] + "|");
    for (int row = 0; row < emu::kRows; ++row)
        DiffLine(diff, "attribute row " + std::to_string(row + 1), AttributeRow(expected, row),
                 AttributeRow(actual, row));
    DiffLine(diff, "cursor", CursorLine(expected), CursorLine(actual));
    return diff.str();
}

void ExpectScreen(const Screen& expected, const Screen& actual, const std::string& what) {
    const std::string diff = DiffScreens(expected, actual);
    // Non-fatal: the test runs on, and a loop over cases can report each one that differs.
    EXPECT_TRUE(diff.empty()) << what << ": the screen differs\n" << diff;
}

void ExpectScreen(const std::string& name) {
    ExpectScreen(GoldenScreen(name), CurrentScreen(), "fixtures/" + name + ".screen");
}

// Leaves the cursor's shape, and so its visibility, as it was.
void FillScreen(uint8_t character, uint8_t attribute, uint8_t column, uint8_t row) {
    for (auto& line : emu::g_machine.text)
        for (emu::Cell& cell : line) cell = {character, attribute};
    emu::g_machine.cursor_column = static_cast<uint8_t>(column - 1);
    emu::g_machine.cursor_row = static_cast<uint8_t>(row - 1);
}

// Bit 0x20 of the start value hides the cursor: 0x06 is visible, 0x26 hidden.
bool CursorVisible() { return (emu::g_machine.cursor_start & 0x20) == 0; }

// Gives an empty string when first is greater than last; last must not exceed 80.
std::string RowText(uint8_t row, uint8_t first, uint8_t last) {
    std::string text;
    for (uint8_t column = first; column <= last; ++column)
        text += static_cast<char>(emu::g_machine.text[row - 1][column - 1].character);
    return text;
}

vhost::Options OrdinaryRun() {
    vhost::Options options;
    options.keys.push_back({0, vhost::kKeyEnter});
    return options;
}

}  // namespace test
