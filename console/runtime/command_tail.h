// Splitting a DOS-style command tail into arguments. Shared by every platform;
// freestanding, so the DOS build uses it unchanged.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "console/platform.h"

// Arguments are maximal runs of bytes 21h-FFh; every byte 00h-20h separates.
// There is no quoting: a solidus or a quotation mark is an ordinary byte.
uint32_t CountTailArguments(const uint8_t* tail, size_t length);

// Argument n (counted from 1), at most its first 255 bytes; the empty text
// for n of 0 or above the count.
Text TailArgument(const uint8_t* tail, size_t length, uint32_t n);

// Up to 255 bytes from `chars`, stopping at the first zero byte.
Text TextFromZeroTerminated(const char* chars, size_t limit);
