// PAINT hh: gives every cell of the screen attribute hh (hex), characters and
// cursor left as they are: a screen as found whose colour the console must
// take up, blink bit and all. Exit code 1 if the tail is no attribute.
#include "console/dos/real_mode.h"
#include "helper.h"

uint8_t HelperMain() {
    char word[4];
    helper::FirstWord(word, sizeof word);
    uint16_t attribute;
    if (!helper::ParseHex(word, 2, attribute)) return 1;
    dos::LoadFs(0xB800);
    for (uint16_t cell = 0; cell < 2000; ++cell)
        dos::FsWriteWord(static_cast<uint16_t>(cell * 2),
                         static_cast<uint16_t>(attribute << 8 | dos::FsReadByte(static_cast<uint16_t>(cell * 2))));
    return 0;
}
