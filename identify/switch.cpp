#include "identify/identify.h"

#include "console/platform.h"

const char kIdentificationText[20] = {'m', 'i', 'r', 'e', 'w', 'a', 'y', ' ', 'b', 'o',
                                      'a', 'r', 'd', ' ', 'a', 'd', ' ', '1', '.', '0'};

// Only the last argument counts. With no arguments that is argument 0, the
// program's path, which can never be the two-character switch.
void CheckIdentificationSwitch() {
    const Text last = ArgumentText(ArgumentCount());
    if (last.length != 2 || last.chars[0] != '/' || last.chars[1] != '#') return;

    char line[2 + sizeof kIdentificationText];
    line[0] = '-';
    line[1] = ' ';
    for (uint8_t i = 0; i < static_cast<uint8_t>(sizeof kIdentificationText); ++i) line[2 + i] = kIdentificationText[i];
    WriteLineChecked(line, sizeof line);
}
