// SETMODE hh: sets video mode hh (hex) through the video BIOS, so that the
// next program finds the display in that mode. Exit code 1 if the tail is no
// mode.
#include "console/dos/real_mode.h"
#include "helper.h"

uint8_t HelperMain() {
    char word[4];
    helper::FirstWord(word, sizeof word);
    uint16_t mode;
    if (!helper::ParseHex(word, 2, mode)) return 1;
    uint16_t ax = mode, bx = 0, cx = 0, dx = 0;
    dos::VideoBios(ax, bx, cx, dx);
    return 0;
}
