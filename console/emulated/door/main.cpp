// mireway-door: the board ad for the board's callers.
#include "console/emulated/door/door.h"

int main(int argc, char** argv) { door::DoorMain(argc, argv); }
