// PAINT hh [CURSOR]: gives every cell of the screen attribute hh (hex), or
// with CURSOR only the cell under the cursor, characters and cursor left as
// they are: a screen as found whose colour the console must take up, blink
// bit and all, from the right cell. Exit code 1 if the tail is no attribute.
#include "console/dos/real_mode.h"
#include "helper.h"

uint8_t HelperMain() {
    char word[8];
    helper::FirstWord(word, sizeof word);
    uint16_t attribute;
    if (!helper::ParseHex(word, 2, attribute)) return 1;
    helper::Word(1, word, sizeof word);
    uint16_t first = 0, end = 2000;
    if (word[0] != 0) {
        // The BIOS keeps page 0's cursor at 0040:0050, column then row.
        dos::LoadFs(dos::kBiosDataSegment);
        const uint16_t cursor = dos::FsReadWord(0x50);
        first = static_cast<uint16_t>((cursor >> 8) * 80 + (cursor & 0xFF));
        end = static_cast<uint16_t>(first + 1);
    }
    dos::LoadFs(0xB800);
    for (uint16_t cell = first; cell < end; ++cell)
        dos::FsWriteWord(static_cast<uint16_t>(cell * 2),
                         static_cast<uint16_t>(attribute << 8 | dos::FsReadByte(static_cast<uint16_t>(cell * 2))));
    return 0;
}
