// A scene as ANSI art: CP437 text with colour codes after a reset, the
// end-of-file mark, a SAUCE comment naming the board and the software, and
// a SAUCE record describing it, as art archives and boards show it.
#pragma once

#include <string>

#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// The date every SAUCE record carries, so that exports are reproducible.
constexpr char kSauceDate[] = "20261222";

// `title` goes into the SAUCE record (at most 35 characters are kept).
// False, with `error` naming the cell, for a screen holding a character
// that would be read as a control code (01h-1Fh, 7Fh); 00h, which the PC
// shows as a blank, is written as one.
bool AnsiArt(const ScreenShot& shot, const std::string& title, std::string& out, std::string& error);

}  // namespace exporter
