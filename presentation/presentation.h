// The board ad's main routine and its script.
#pragma once

// Start order: system services, console, the switch, then the script. Never
// returns: the script ends through EndProgram.
[[noreturn]] void RunBoardAd();

// The scenes from the opening to the closing screen, then EndProgram(0).
[[noreturn]] void PlayAd();
