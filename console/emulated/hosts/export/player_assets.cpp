// The assembler copies the two files in as they are; the build passes their
// paths and rebuilds this file when they change.
#include "console/emulated/hosts/export/player_assets.h"

#define MIREWAY_ASSET(name, path)                                                                           \
    asm(".section .rodata\n.balign 16\n.global " #name "\n" #name ":\n.incbin \"" path "\"\n.global " #name \
        "_end\n" #name "_end:\n.byte 0\n.previous\n")

MIREWAY_ASSET(mireway_player_script, MIREWAY_PLAYER_SCRIPT);
MIREWAY_ASSET(mireway_player_style, MIREWAY_PLAYER_STYLE);

extern "C" const char mireway_player_script[], mireway_player_script_end[];
extern "C" const char mireway_player_style[], mireway_player_style_end[];

namespace exporter {

std::string_view PlayerScript() {
    return {mireway_player_script, static_cast<size_t>(mireway_player_script_end - mireway_player_script)};
}

std::string_view PlayerStyle() {
    return {mireway_player_style, static_cast<size_t>(mireway_player_style_end - mireway_player_style)};
}

}  // namespace exporter
