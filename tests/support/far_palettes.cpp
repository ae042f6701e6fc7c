// The palettes a far terminal can report: a theme set at login (no entry a
// VGA colour), xterm's own, and the PC's.
#include "far_terminal.h"

namespace farterm {

const char* const kThemedPalette[17] = {
    "rgb:0707/3636/4242", "rgb:cdcd/0000/0000", "rgb:8585/9999/0000", "rgb:b5b5/8989/0000", "rgb:2626/8b8b/d2d2",
    "rgb:d3d3/3636/8282", "rgb:2a2a/a1a1/9898", "rgb:eeee/e8e8/d5d5", "rgb:5858/6e6e/7575", "rgb:cbcb/4b4b/1616",
    "rgb:5b5b/c0c0/3131", "rgb:fdfd/f6f6/e3e3", "rgb:6c6c/7171/c4c4", "rgb:eded/7777/b3b3", "rgb:9393/a1a1/a1a1",
    "rgb:fefe/fefe/fefe", "rgb:8383/9494/9696"};

const char* const kXtermPalette[17] = {
    "rgb:0000/0000/0000", "rgb:cdcd/0000/0000", "rgb:0000/cdcd/0000", "rgb:cdcd/cdcd/0000", "rgb:0000/0000/eeee",
    "rgb:cdcd/0000/cdcd", "rgb:0000/cdcd/cdcd", "rgb:e5e5/e5e5/e5e5", "rgb:7f7f/7f7f/7f7f", "rgb:ffff/0000/0000",
    "rgb:0000/ffff/0000", "rgb:ffff/ffff/0000", "rgb:5c5c/5c5c/ffff", "rgb:ffff/0000/ffff", "rgb:0000/ffff/ffff",
    "rgb:ffff/ffff/ffff", "rgb:e5e5/e5e5/e5e5"};

// In ANSI order: entry 1 is the PC's red, 3 its brown.
const char* const kPcPalette[17] = {
    "rgb:0000/0000/0000", "rgb:aaaa/0000/0000", "rgb:0000/aaaa/0000", "rgb:aaaa/5555/0000", "rgb:0000/0000/aaaa",
    "rgb:aaaa/0000/aaaa", "rgb:0000/aaaa/aaaa", "rgb:aaaa/aaaa/aaaa", "rgb:5555/5555/5555", "rgb:ffff/5555/5555",
    "rgb:5555/ffff/5555", "rgb:ffff/ffff/5555", "rgb:5555/5555/ffff", "rgb:ffff/5555/ffff", "rgb:5555/ffff/ffff",
    "rgb:ffff/ffff/ffff", "rgb:aaaa/aaaa/aaaa"};

}  // namespace farterm
