// A command tail of any length and any bytes: every argument is a non-empty
// run of non-separators of at most 255 bytes taken from the tail in order,
// and arguments past the count are empty.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "console/runtime/command_tail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t count = CountTailArguments(data, size);
    if (count > size) abort();
    size_t at = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        const Text argument = TailArgument(data, size, n);
        if (argument.length == 0) abort();
        for (uint8_t i = 0; i < argument.length; ++i)
            if (static_cast<uint8_t>(argument.chars[i]) <= 0x20) abort();
        // It is the next run in the tail, cut at 255 bytes.
        while (at < size && data[at] <= 0x20) ++at;
        if (at + argument.length > size || memcmp(data + at, argument.chars, argument.length) != 0) abort();
        while (at < size && data[at] > 0x20) ++at;
    }
    if (TailArgument(data, size, 0).length != 0) abort();
    if (TailArgument(data, size, count + 1).length != 0) abort();
    if (TailArgument(data, size, 0xFFFFFFFFu).length != 0) abort();

    // The program's path: stops at the first zero, never past 255 bytes.
    std::vector<char> path(data, data + size);
    path.push_back(0);
    const Text text = TextFromZeroTerminated(path.data(), 255);
    if (text.length > 255 || text.length > size || memchr(text.chars, 0, text.length) != nullptr) abort();
    return 0;
}
