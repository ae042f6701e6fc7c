#!/usr/bin/env python3
"""Packs a .COM behind the unpacking stub:
pack_com.py STUB.COM IN.COM OUT.COM

The data format is the one unpack_stub.cpp reads: LZSS with a control byte
before every eight items (bit set: a literal; clear: a word of distance << 4
| length - 3). Prints both sizes; fails if the result does not unpack to the
input, or if the program would reach the stub's copy at 8000h."""

import sys

MIN_MATCH, MAX_MATCH, MAX_DISTANCE = 3, 18, 4095
HIGH_COPY, COPY_BYTES = 0x8000, 0x7000


def pack(data):
    out = bytearray()
    chains = {}  # three-byte prefix -> positions where it starts
    at = 0
    while at < len(data):
        control_at = len(out)
        out.append(0)
        for bit in range(8):
            if at >= len(data):
                break
            best_length, best_distance = 0, 0
            for start in reversed(chains.get(bytes(data[at : at + 3]), [])):
                if at - start > MAX_DISTANCE:
                    break
                length = 0
                while length < MAX_MATCH and at + length < len(data) and data[start + length] == data[at + length]:
                    length += 1
                if length > best_length:
                    best_length, best_distance = length, at - start
            if best_length >= MIN_MATCH:
                word = best_distance << 4 | (best_length - MIN_MATCH)
                out += word.to_bytes(2, "little")
                step = best_length
            else:
                out[control_at] |= 1 << bit
                out.append(data[at])
                step = 1
            for i in range(at, at + step):
                chains.setdefault(bytes(data[i : i + 3]), []).append(i)
            at += step
    return bytes(out)


def unpack(packed):
    out = bytearray()
    at = 0
    while at < len(packed):
        control = packed[at]
        at += 1
        for bit in range(8):
            if at >= len(packed):
                break
            if control >> bit & 1:
                out.append(packed[at])
                at += 1
            else:
                word = int.from_bytes(packed[at : at + 2], "little")
                at += 2
                for _ in range((word & 0xF) + MIN_MATCH):
                    out.append(out[-(word >> 4)])
    return bytes(out)


def main():
    stub_path, in_path, out_path = sys.argv[1:4]
    stub, image = open(stub_path, "rb").read(), open(in_path, "rb").read()
    if stub[-2:] != b"\0\0":
        sys.exit(f"{stub_path}: does not end in the packed length's placeholder")
    packed = pack(image)
    if unpack(packed) != image:
        sys.exit("packing does not round-trip")
    result = stub[:-2] + len(packed).to_bytes(2, "little") + packed
    if 0x100 + len(image) > HIGH_COPY or len(result) > COPY_BYTES:
        sys.exit("too large for the stub's fixed copy")
    open(out_path, "wb").write(result)


if __name__ == "__main__":
    main()
