// Helpers shared by the tests: the screen as readable text, golden fixtures
// with a row-by-row diff, and the machine as found at chosen moments.
#pragma once

#include <stdint.h>

#include <string>

#include "console/emulated/machine.h"
#include "console/emulated/virtual/virtual_host.h"

namespace test {

// 25 rows of characters between bars, 25 rows of attributes in hex, then
// "cursor COLUMN ROW visible|hidden START END" (1-based position, hex shape).
std::string ScreenDump();

std::string ReadFixture(const std::string& name);

// Empty when equal; otherwise the differing lines, each with a caret line
// under the first differing column.
std::string DiffScreens(const std::string& expected, const std::string& actual);

// Asserts (gtest) that the current screen matches fixtures/<name>.screen.
void ExpectScreen(const std::string& name);
void ExpectScreenText(const std::string& name, const std::string& actual);

// A screen as found: every cell `character` in `attribute`, cursor at (column,
// row), counted from 1.
void FillScreen(uint8_t character, uint8_t attribute, uint8_t column, uint8_t row);

bool CursorVisible();

// The characters of one row, columns first..last counted from 1.
std::string RowText(uint8_t row, uint8_t first = 1, uint8_t last = 80);

// Options for an ordinary run: a key in the keyboard buffer at the start.
vhost::Options OrdinaryRun();

}  // namespace test
