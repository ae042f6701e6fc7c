// DAC: tries the DOS platform's own palette operations against the ports.
// Entry 5 is set to (10, 20, 30) through the ports and read back through
// ReadPaletteEntry; entry 6 is set to (11, 22, 33) through WritePaletteEntry
// and read back through the ports. Writes "read R G B" and "wrote R G B",
// each in the order the components came back.
#include "console/dos/real_mode.h"
#include "console/platform.h"
#include "helper.h"

namespace {

void WriteComponents(const char* label, uint8_t first, uint8_t second, uint8_t third) {
    char line[32];
    uint8_t length = 0;
    for (const char* c = label; *c != 0; ++c) line[length++] = *c;
    const uint8_t values[3] = {first, second, third};
    for (const uint8_t value : values) {
        line[length++] = ' ';
        length = static_cast<uint8_t>(length + helper::Decimal(value, line + length));
    }
    line[length++] = '\r';
    line[length++] = '\n';
    helper::Write(1, line, length);
}

}  // namespace

uint8_t HelperMain() {
    dos::OutPort(0x3C8, 5);
    dos::OutPort(0x3C9, 10);
    dos::OutPort(0x3C9, 20);
    dos::OutPort(0x3C9, 30);
    uint8_t red, green, blue;
    ReadPaletteEntry(5, red, green, blue);
    WriteComponents("read", red, green, blue);

    WritePaletteEntry(6, 11, 22, 33);
    dos::OutPort(0x3C7, 6);
    red = dos::InPort(0x3C9);
    green = dos::InPort(0x3C9);
    blue = dos::InPort(0x3C9);
    WriteComponents("wrote", red, green, blue);
    return 0;
}
