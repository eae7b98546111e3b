#!/usr/bin/env python3
"""Writes the seed files of fuzz_d3d9_device (call sequences) and, given the folder of the built fuzz
targets, those of fuzz_d3d9_frame_tape: tapes the device's own recorder writes while fuzz_d3d9_device
runs a sequence (QM_FRAME_TAPE).

    fuzz/d3d9/make-seeds.py [build/fuzz/bin]
"""
import os
import struct
import subprocess
import sys
import tempfile

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seeds")

# The operations, in the order of the fuzz target's opcode enumeration.
(MAKE_TEXTURE, MAKE_VERTEX_BUFFER, MAKE_INDEX_BUFFER, MAKE_DECLARATION, USE_SHADERS, SET_STATE, SET_SAMPLER,
 SET_VIEWPORT, SET_SCISSOR, SET_FREQUENCY, SET_STREAM, SET_INDEX_BUFFER, SET_TEXTURE_STAGE, SET_CONSTANTS,
 POISON_VERTEX, DRAW, DRAW_INDEXED, DRAW_USER, DRAW_INDEXED_USER, CLEAR, LOCK_TEXTURE, LOCK_BUFFER, SET_TARGET,
 MAKE_DEPTH, COPY, FILL, PRESENT) = range(27)
# Indices into the target's tables.
DXT1, DXT3, DXT5, ARGB, XRGB, R16F, G16R16F, ABGR16F = range(8)
ZENABLE, ZWRITE, ZFUNC, BLEND, SRCBLEND, DESTBLEND = range(6)
CULL, SCISSORTEST, COLOURWRITE, STENCIL, STENCILFUNC, STENCILREF = 10, 11, 12, 13, 14, 15
STENCILPASS = 18
ADDRESSU, ADDRESSV, MAGFILTER, MINFILTER = 0, 1, 3, 4
NAN, INF, HUGE, ZERO, ONE = 0, 1, 3, 6, 9
NO_SLOT = 4
BACK_BUFFER, NO_SURFACE = 8, 9
POINTS, LINES, LINE_STRIP, TRIANGLES, STRIP = 0, 1, 2, 3, 4
PASSTHROUGH, NOTEXTURE, SIMPLETEXTURE = 0, 0, 1
NO_VERTEX_SHADER = 24
FLOAT1, FLOAT2, FLOAT4, COLOUR = 0, 1, 3, 4
POSITION, BLENDINDICES, TEXCOORD, POSITIONT, USAGE_COLOUR = 0, 2, 5, 9, 10


def b(*values):
    return bytes(values)


def u16(*values):
    return struct.pack("<%dH" % len(values), *values)


def i16(*values):
    return struct.pack("<%dh" % len(values), *values)


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


def block(data):
    """Bytes a fill reads: their count, then the bytes."""
    return u16(len(data)) + data


def vertex(x, y, z=0.5, colour=0xFFFFFFFF, u=0.0, v=0.0):
    """What "raster_passthrough" reads: clip-space position, colour, texture coordinate (28 bytes)."""
    return struct.pack("<4fI2f", x, y, z, 1.0, colour, u, v)


def quad(x0, y0, x1, y1, colour=0xFFFFFFFF):
    return [vertex(x0, y0, colour=colour), vertex(x1, y0, colour=colour, u=1),
            vertex(x0, y1, colour=colour, v=1), vertex(x1, y1, colour=colour, u=1, v=1)]


def declaration(*elements):
    return b(MAKE_DECLARATION, len(elements)) + b"".join(b(*e) for e in elements)


PASSTHROUGH_LAYOUT = declaration((0, 0, FLOAT4, POSITION, 0), (0, 16, COLOUR, USAGE_COLOUR, 0),
                                 (0, 20, FLOAT2, TEXCOORD, 0))


def state(which, value):
    return b(SET_STATE, which, value) if value < 0x80 else b(SET_STATE, which, 0x80) + u32(value)


def texture(slot, shape, fmt, width_byte, height_byte, texels):
    return b(MAKE_TEXTURE, slot, shape, fmt, width_byte, height_byte) + block(texels)


def vertex_buffer(slot, data):
    return b(MAKE_VERTEX_BUFFER, slot) + u16(len(data) - 1) + block(data)


def index_buffer(slot, indices):
    data = u16(*indices)
    return b(MAKE_INDEX_BUFFER, slot) + u16(len(data) - 1) + b(0) + block(data)


def clear(flags, colour, rects=()):
    return (b(CLEAR, flags, len(rects)) + b"".join(i16(*r) for r in rects) + u32(colour) + b(ONE, 0))


def draw_user(kind, count, vertices):
    data = b"".join(vertices)
    return b(DRAW_USER, kind, count, 28 - 4) + block(data)


CHECKER = bytes([0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255])


def textured_quad():
    """An indexed quad from buffers with a 2 x 2 texture, point and linear sampling."""
    return (b(0, 31, 23) + clear(7, 0xFF000040) + PASSTHROUGH_LAYOUT + b(USE_SHADERS, PASSTHROUGH, SIMPLETEXTURE)
            + texture(0, 3, ARGB, 1, 1, CHECKER) + b(SET_TEXTURE_STAGE, 0, 0)
            + b(SET_SAMPLER, 0, MAGFILTER, 2, SET_SAMPLER, 0, ADDRESSU, 3)
            + vertex_buffer(0, b"".join(quad(-0.8, 0.8, 0.8, -0.8))) + index_buffer(0, [0, 1, 2, 2, 1, 3])
            + b(SET_STREAM, 0, 0) + u16(0) + b(28) + b(SET_INDEX_BUFFER, 0)
            + b(DRAW_INDEXED, TRIANGLES) + i16(0) + u16(0, 4, 0, 2) + b(PRESENT))


def blended_strips():
    """Blended strips and points from memory, with depth and a scissor."""
    return (b(1, 15, 15) + clear(3, 0xFF203040) + PASSTHROUGH_LAYOUT + b(USE_SHADERS, PASSTHROUGH, NOTEXTURE)
            + state(BLEND, 1) + state(SRCBLEND, 5) + state(DESTBLEND, 6) + state(ZENABLE, 1) + state(ZWRITE, 1)
            + state(CULL, 1) + state(SCISSORTEST, 1) + b(SET_SCISSOR) + i16(2, 2, 12, 14)
            + draw_user(STRIP, 2, quad(-1, 1, 1, -1, 0x80FF0000))
            + draw_user(POINTS, 3, [vertex(0, 0), vertex(0.5, 0.5), vertex(-0.5, 0.25)])
            + draw_user(LINE_STRIP, 2, [vertex(-1, -1), vertex(0, 1), vertex(1, -1)]) + b(PRESENT))


def instanced():
    """One quad drawn three times through stream frequency, each instance with its number."""
    layout = declaration((0, 0, FLOAT4, POSITION, 0), (0, 16, COLOUR, USAGE_COLOUR, 0), (0, 20, FLOAT2, TEXCOORD, 0),
                         (1, 0, FLOAT1, BLENDINDICES, 1))
    return (b(0, 23, 23) + clear(7, 0xFF000000) + layout + b(USE_SHADERS, PASSTHROUGH, NOTEXTURE)
            + vertex_buffer(0, b"".join(quad(-0.5, 0.5, 0.5, -0.5))) + vertex_buffer(1, struct.pack("<3f", 0, 1, 2))
            + index_buffer(0, [0, 1, 2, 2, 1, 3]) + b(SET_STREAM, 0, 0) + u16(0) + b(28)
            + b(SET_STREAM, 1, 1) + u16(0) + b(4) + b(SET_INDEX_BUFFER, 0)
            + b(SET_FREQUENCY, 0, 0x80 | 3, SET_FREQUENCY, 1, 0x40 | 1)
            + b(DRAW_INDEXED, TRIANGLES) + i16(0) + u16(0, 4, 0, 2) + b(PRESENT))


def bad_draws():
    """What a faulty caller hands over: no vertex buffer, indices past the buffer, NaN, infinite and huge
    positions, zero-area triangles, a viewport outside the target, a DXT1 texture of 1 x 1."""
    return (b(1, 15, 15) + PASSTHROUGH_LAYOUT + b(USE_SHADERS, PASSTHROUGH, SIMPLETEXTURE)
            + texture(0, 0, DXT1, 0, 0, bytes(range(8))) + b(SET_TEXTURE_STAGE, 0, 0)
            + b(DRAW, TRIANGLES) + u16(0, 2)
            + vertex_buffer(0, b"".join(quad(-1, 1, 1, -1))) + index_buffer(0, [0, 1, 2, 9000, 1, 3])
            + b(SET_STREAM, 0, 0) + u16(0) + b(28) + b(SET_INDEX_BUFFER, 0)
            + b(DRAW_INDEXED, TRIANGLES) + i16(0) + u16(0, 4, 0, 2)
            + b(DRAW_INDEXED, TRIANGLES) + i16(-3) + u16(0, 4, 4, 200)
            + b(POISON_VERTEX, 0) + u16(0) + b(NAN) + b(POISON_VERTEX, 0) + u16(32) + b(INF)
            + b(DRAW, STRIP) + u16(0, 2)
            + b(POISON_VERTEX, 0) + u16(60) + b(HUGE) + b(DRAW, TRIANGLES) + u16(1, 1)
            + draw_user(TRIANGLES, 1, [vertex(0, 0), vertex(0, 0), vertex(0, 0)])
            + b(SET_VIEWPORT) + u16(40, 40, 100, 100) + b(ZERO, ONE) + b(DRAW, TRIANGLES) + u16(0, 1)
            + b(PRESENT))


def targets_and_copies():
    """Drawing into F16 and colour render target textures, a stencil outline, copies, fills and locks."""
    return (b(2, 31, 31) + PASSTHROUGH_LAYOUT + b(USE_SHADERS, PASSTHROUGH, NOTEXTURE)
            + texture(0, 4 | 3, ABGR16F, 4, 4, b"") + texture(1, 4 | 3, ARGB, 4, 4, b"")
            + texture(2, 0, DXT5, 7, 7, bytes(range(64)))
            + b(MAKE_DEPTH, 0, 15, 15, 0)
            + b(SET_TARGET, 0, 0, SET_TARGET, 1, 4) + clear(7, 0xFF808080)
            + state(STENCIL, 1) + state(STENCILFUNC, 8) + state(STENCILPASS, 3) + state(STENCILREF, 1)
            + draw_user(STRIP, 2, quad(-0.5, 0.5, 0.5, -0.5))
            + state(STENCILFUNC, 6) + state(COLOURWRITE, 0x07) + draw_user(STRIP, 2, quad(-1, 1, 1, -1))
            + b(SET_TARGET, 0, BACK_BUFFER, SET_TARGET, 1, NO_SURFACE) + state(STENCIL, 0)
            + b(COPY, 0, 1, 2) + i16(0, 0, 8, 8, 4, 4) + b(COPY, 2, 1, 3) + i16(0, 0, 0, 0, 0, 0)
            + b(FILL, 1, 0) + i16(2, 2, 6, 6) + u32(0xFF00FF00)
            + b(LOCK_TEXTURE, 2, 0) + i16(0, 0, 8, 4) + block(bytes(16))
            + b(SET_TEXTURE_STAGE, 0, 1, USE_SHADERS, PASSTHROUGH, SIMPLETEXTURE)
            + draw_user(STRIP, 2, quad(-1, 1, 1, -1)) + b(PRESENT))


def pre_transformed():
    """Screen-space vertices (POSITIONT) drawn with no vertex shader bound, indexed from memory."""
    layout = declaration((0, 0, FLOAT4, POSITIONT, 0), (0, 16, COLOUR, USAGE_COLOUR, 0))
    corners = [struct.pack("<4fI", x, y, 0.5, 1.0, 0xFF00FF00) for x, y in ((1, 1), (14, 2), (2, 13), (15, 15))]
    indices = u16(0, 1, 2, 2, 1, 3)
    return (b(0, 15, 15) + layout + b(USE_SHADERS, NO_VERTEX_SHADER, NOTEXTURE)
            + b(DRAW_INDEXED_USER, TRIANGLES, 2, 20 - 4, 3) + block(indices) + block(b"".join(corners)) + b(PRESENT))


SEEDS = {"textured_quad": textured_quad(), "blended_strips": blended_strips(), "instanced": instanced(),
         "bad_draws": bad_draws(), "targets_and_copies": targets_and_copies(), "pre_transformed": pre_transformed()}
# The sequences whose frame is also kept as a tape (each call's whole state is on it: about 12 KB a call).
TAPED = ["textured_quad", "targets_and_copies"]


def write(folder, name, data):
    path = os.path.join(root, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as out:
        out.write(data)


def main():
    for name, data in SEEDS.items():
        write("d3d9_device", name, data)
    if len(sys.argv) < 2:
        return
    device = os.path.abspath(os.path.join(sys.argv[1], "fuzz_d3d9_device"))
    os.makedirs(os.path.join(root, "d3d9_frame_tape"), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name in TAPED:
            tape = os.path.abspath(os.path.join(root, "d3d9_frame_tape", name + ".tape"))
            seed = os.path.abspath(os.path.join(root, "d3d9_device", name))
            environment = dict(os.environ, QM_FRAME_TAPE="0:" + tape)
            subprocess.run([device, "-runs=1", seed], cwd=work, env=environment, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not os.path.exists(tape):
                sys.exit("no tape written for " + name)


main()
