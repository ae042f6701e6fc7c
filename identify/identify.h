// The command-line switch that makes the program name itself before the show.
#pragma once

// Twenty characters: what the program is and its version.
extern const char kIdentificationText[20];  // NOLINT(bugprone-dynamic-static-initializers): declared only

void CheckIdentificationSwitch();
