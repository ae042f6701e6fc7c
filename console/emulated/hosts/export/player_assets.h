// The web player's script and style sheet, built into the program from the
// package the build installs, so that every page it writes is whole.
#pragma once

#include <string_view>

namespace exporter {

std::string_view PlayerScript();
std::string_view PlayerStyle();

}  // namespace exporter
