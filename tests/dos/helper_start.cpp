#include "console/dos/com_start.h"

// The helper's result becomes its exit code.
MIREWAY_COM_START("HelperMain",
                  "    movb $0x4C, %ah\n"
                  "    int $0x21\n");
