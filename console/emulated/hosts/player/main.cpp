/*
 * Passes the command line unchanged to PlayerMain.
 */
#include "console/emulated/hosts/player/player.h"

// If PlayerMain returns, the process exits with status 0.
int main(int argc, char** argv) { terminal::PlayerMain(argc, argv); }
