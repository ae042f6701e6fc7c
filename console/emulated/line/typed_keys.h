// Keys read on the way to a reply the far end owes, held in the order they
// came with the bytes they came as: the key wait takes the first, and the
// rest go back to the far end's input at the end where the host can give
// them back. Bounded as the PC's keyboard buffer is: it holds 15 keystrokes,
// and a key beyond them is dropped, never kept, however much is typed or
// pasted while a reply is owed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace line {

constexpr uint8_t kTypedKeysHeld = 15;
// Bytes kept of one key: more than any key's sequence (CSI 27 ; 5 ; 13 ~ is
// ten). A longer one is held as a keystroke whose bytes are not given back.
constexpr uint8_t kTypedKeyBytes = 16;

struct TypedKey {
    uint16_t keystroke;
    uint8_t length;  // 0: too long to give back
    char bytes[kTypedKeyBytes];
};

struct TypedKeys {
    TypedKey keys[kTypedKeysHeld];
    uint8_t count;
    uint32_t dropped;  // keys beyond the bound, since the start
};

void ClearTypedKeys(TypedKeys& typed);

// Holds a key behind those held; false, the key dropped, once 15 are held.
bool HoldTypedKey(TypedKeys& typed, uint16_t keystroke, const std::string& bytes);

// Takes the first key held; false when none is.
bool TakeTypedKey(TypedKeys& typed, uint16_t& keystroke);

// The bytes of the keys held, in the order they came.
std::string TypedKeyBytes(const TypedKeys& typed);

}  // namespace line
