#!/usr/bin/env python3
"""Writes the seed files of fuzz_mesh, fuzz_animation and fuzz_mesh_bounds_cache."""
import os
import struct

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seeds")


def write(folder, name, data):
    path = os.path.join(root, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


def floats(*values):
    return struct.pack("<%df" % len(values), *values)


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


CUBE = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
CUBE_TRIANGLES = [0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 3, 6, 3, 7, 6]
PORT = b"port" + floats(0, -5, 1, 0, 1, 0, 0, 0, 1, 50)


def indices(values):
    return struct.pack("<%dH" % len(values), *values)


def static_mesh(identifier, trailer, records=1):
    vertices = b"".join(floats(*p, 0, 0, 1, (p[0] + 1) / 2, (p[1] + 1) / 2) for p in CUBE)
    header = u32(len(CUBE), len(CUBE_TRIANGLES) // 3) + floats(-1, -1, -1, 1, 1, 1, 1.8, 1.5) + u32(records)
    return identifier + header + indices(CUBE_TRIANGLES) + vertices + bytes(range(24)) * records + trailer


def skinned_mesh_v3():
    vertices = b"".join(floats(*p, 0, 0, 1, 0, 0) + bytes([3 * (i % 3), 3, 0, 0, 200, 55, 0, 0])
                        for i, p in enumerate(CUBE))
    return b"v003ANMB" + u32(len(CUBE), len(CUBE_TRIANGLES) // 3) + indices(CUBE_TRIANGLES) + vertices + PORT


def skinned_mesh_v2():
    vertices = b"".join(floats(*p, 0, 0, 1, 0, 0, float(3 * (i % 3))) for i, p in enumerate(CUBE))
    return b"v002ANMB" + u32(len(CUBE), len(CUBE_TRIANGLES) // 3) + indices(CUBE_TRIANGLES) + vertices + b"walk" + u32(0)


write("mesh", "static_v2_walk_port", static_mesh(b"v002STMB", b"walk" + u32(0) + PORT))
write("mesh", "static_v3_records", static_mesh(b"v0003STM", PORT, records=2))
write("mesh", "skinned_v3", skinned_mesh_v3())
write("mesh", "skinned_v2", skinned_mesh_v2())
write("mesh", "truncated", static_mesh(b"v0003STM", b"")[:70])


def key(angle_sin, angle_cos, x, y, z):
    return floats(0, 0, angle_sin, angle_cos, x, y, z)


def animation(frames, length, chunks):
    return b"v002" + u32(frames) + floats(length, -1, -1, 0, 1, 1, 2, 1.5, 1) + chunks


FRAMES = 4
bones = b"meshtrns" + u32(3, 7, 8, 9) + b"".join(key(0.1 * f, 1, b, 0, f) for f in range(FRAMES) for b in range(3))
effects = b"efcttrns" + u32(1) + b"".join(key(0, 1, 0, 0, f) for f in range(FRAMES))
events = b"evntlist" + u32(2) + u32(1) + floats(0.5) + u32(2) + floats(1.05)
prop = b"efctprop" + u32(5, 2, 10, 11) + u32(*range(2 * FRAMES))
root_positions = b"rootposn" + floats(*([0.0] * 3 * FRAMES))
write("animation", "every_chunk", animation(FRAMES, 1.1, bones + effects + events + prop + root_positions))
write("animation", "unknown_chunk", animation(FRAMES, 1.0, b"mystery!" + bones))
write("animation", "no_length", animation(FRAMES, 0.0, bones + events))


def entry(name, mesh_stamp, animation_stamp, kind):
    bounds = floats(-1, -1, 0, 1, 1, 4, 0, 0, 2, 2.3, 1.4) + u32(kind)
    return u32(len(name)) + name + struct.pack("<QQ", mesh_stamp, animation_stamp) + bounds


cache = u32(0xCAC1, 2) + entry(b"art/crate", 7, 0, 0) + entry(b"art/rod", 8, 0, 3)
cache += u32(1) + u32(len(b"art/rider")) + b"art/rider" + u32(2) + entry(b"art/gallop", 9, 10, 2) + entry(b"art/trot", 9, 11, 1)
write("mesh_bounds_cache", "two_kinds", cache)
write("mesh_bounds_cache", "empty", u32(0xCAC1, 0, 0))
