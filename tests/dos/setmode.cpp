// SETMODE hh | hhhh: sets video mode hh (hex) through the video BIOS, so
// that the next program finds the display in that mode; with four digits,
// calls the video BIOS with AX = hhhh and BL = 0 (1112h: the 8x8 font, which
// gives a VGA's text mode 50 rows). Exit code 1 if the tail is neither.
#include "console/dos/real_mode.h"
#include "helper.h"

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    uint16_t ax;
    if (!helper::ParseHex(word, 2, ax) && !helper::ParseHex(word, 4, ax)) return 1;
    uint16_t bx = 0, cx = 0, dx = 0;
    dos::VideoBios(ax, bx, cx, dx);
    return 0;
}
