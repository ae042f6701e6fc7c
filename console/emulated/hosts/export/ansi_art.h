// A scene as ANSI art: CP437 text with colour codes, the end-of-file mark
// and a SAUCE record describing it, as art archives and boards show it.
#pragma once

#include <string>

#include "console/emulated/hosts/export/recorder.h"

namespace exporter {

// The date every SAUCE record carries, so that exports are reproducible.
constexpr char kSauceDate[] = "20261222";

// `title` goes into the SAUCE record (at most 35 characters are kept).
std::string AnsiArt(const ScreenShot& shot, const std::string& title);

}  // namespace exporter
