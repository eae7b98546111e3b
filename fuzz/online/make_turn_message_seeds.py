#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_turn_messages: one turn's input message (the bytes after its id) of
each form: an idle turn, agreement, a delay change, commands holding each value kind, named values,
many commands, and a few damaged ones."""
import os
import struct
import sys

NIL, HANDLE, NUMBER, BOOLEAN, STRING, OBJECT_ID = range(6)

def value(kind, payload=None):
    out = bytes([kind])
    if kind in (HANDLE, OBJECT_ID):
        out += struct.pack("<I", payload)
    elif kind == NUMBER:
        out += struct.pack("<f", payload)
    elif kind == BOOLEAN:
        out += bytes([1 if payload else 0])
    elif kind == STRING:
        out += struct.pack("<H", len(payload)) + payload
    return out

def command(kind, positional=(), named=()):
    out = bytes([kind]) + struct.pack("<HH", len(positional), len(named))
    out += b"".join(positional)
    for key, v in named:
        out += bytes([len(key)]) + key + v
    return out

def turn(number, commands, checksum=0, agrees=False, delay=None):
    header = (number << 2) | (1 if agrees else 0) | (2 if delay else 0)
    out = struct.pack("<I", header)
    if delay:
        change_turn, new_delay = delay
        out += struct.pack("<I", (change_turn << 3) | (new_delay & 7))
    out += struct.pack("<I", checksum) + bytes([len(commands)])
    return out + b"".join(commands)

def main(folder):
    os.makedirs(folder, exist_ok=True)
    every_kind = command(1, [value(NIL), value(HANDLE, 7), value(NUMBER, 2.5), value(BOOLEAN, True),
                             value(STRING, b"Build"), value(OBJECT_ID, 1001)])
    seeds = {
        "idle_turn": turn(0, [command(0)]),
        "agrees_with_checksum": turn(12, [command(0)], checksum=0x1234ABCD, agrees=True),
        "delay_change": turn(40, [command(0)], delay=(42, 3)),
        "every_value_kind": turn(5, [every_kind], checksum=99),
        "named_values": turn(6, [command(8, [value(STRING, b"Build")],
                                         [(b"target", value(OBJECT_ID, 7)), (b"Name", value(BOOLEAN, True)),
                                          (b"", value(NUMBER, -1.0))])]),
        "several_commands": turn(7, [command(k % 20, [value(NUMBER, float(k))]) for k in range(12)]),
        "most_commands": turn(8, [command(1) for _ in range(255)]),
        "no_commands": turn(9, []),
        "unknown_value_kind": turn(10, [command(1, [bytes([9, 1, 2, 3, 4])])]),
        "string_past_end": turn(11, [command(1, [struct.pack("<BH", STRING, 500) + b"abc"])]),
        "short_header": struct.pack("<I", 3 << 2)[:3],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as out:
            out.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "seeds", "turn_messages"))
