#include "console/platform.h"
#include "identify/identify.h"
#include "presentation/presentation.h"

// The switch must come after the console starts: its line goes to the screen
// through the console, never to the standard output stream.
void RunBoardAd() {
    StartSystemServices();
    StartConsole();
    CheckIdentificationSwitch();
    PlayAd();
}
