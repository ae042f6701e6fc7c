#include "console/dos/com_start.h"

// RunBoardAd never returns: it ends through EndProgram (_Z10RunBoardAdv is
// its mangled name).
MIREWAY_COM_START("_Z10RunBoardAdv", "");
