// The typed keys held: a queue of 15, the 16th dropped.
#include "console/emulated/line/typed_keys.h"

#include <string.h>

namespace line {

void ClearTypedKeys(TypedKeys& typed) {
    typed.count = 0;
    typed.dropped = 0;
}

bool HoldTypedKey(TypedKeys& typed, uint16_t keystroke, const std::string& bytes) {
    if (typed.count == kTypedKeysHeld) {
        ++typed.dropped;
        return false;
    }
    TypedKey& key = typed.keys[typed.count++];
    key.keystroke = keystroke;
    // A sequence of exactly 16 bytes is kept whole; one of 17 gets length 0, so nothing is copied,
    // yet the key is held and counts toward the 15.
    key.length = bytes.size() <= kTypedKeyBytes ? static_cast<uint8_t>(bytes.size()) : 0;
    memcpy(key.bytes, bytes.data(), key.length);
    return true;
}

bool TakeTypedKey(TypedKeys& typed, uint16_t& keystroke) {
    if (typed.count == 0) return false;
    keystroke = typed.keys[0].keystroke;
    // Closes the gap so that the oldest key is again at index 0: with three held, two move down;
    // with one held, nothing does.
    memmove(&typed.keys[0], &typed.keys[1], (typed.count - 1) * sizeof typed.keys[0]);
    --typed.count;
    return true;
}

std::string TypedKeyBytes(const TypedKeys& typed) {
    std::string bytes;
    for (uint8_t i = 0; i < typed.count; ++i) bytes.append(typed.keys[i].bytes, typed.keys[i].length);
    return bytes;
}

}  // namespace line
