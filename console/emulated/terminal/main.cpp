/*
 * Hands the command line to the player, which never returns.
 */
#include "console/emulated/terminal/player.h"

int main(int argc, char** argv) { terminal::PlayerMain(argc, argv); }
