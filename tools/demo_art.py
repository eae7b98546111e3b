"""The demo content's art, made from numbers: the terrain's palette textures, the sky (its colour
texture and the dome mesh) and the creatures' skins, written as the engine loads them (uncompressed
32-bit DDS textures, static .twm meshes). tools/make-demo-battle writes it with the
battle and names it in the templates and the map's settings; nothing here is read by the simulation.

Every value comes from fixed seeds, so writing it again gives the same bytes."""
import math
import os
import random
import struct

# Resource names (no extension) as scripts and the renderer name them, and their files under the content.
TERRAIN_FOLDER = "Art/Textures/Terrain/Demo"
SKY_FOLDER = "Resource/Gaia/SkyDome"
UNIT_FOLDER = "Resource/Unit/Demo"
SKY_COLOUR = SKY_FOLDER + "/SkyColor"
CREATURE_MASK = UNIT_FOLDER + "/Trim"

# Palette layers in splatter order: name, texture size, stretch (cells per repeat), base colour and
# how far the noise moves it.
TERRAIN_LAYERS = [
    {"name": "Grass", "size": 64, "stretch": 4.0, "colour": (74, 112, 46), "spread": (26, 34, 16)},
    {"name": "Dirt", "size": 64, "stretch": 4.0, "colour": (118, 92, 62), "spread": (30, 24, 18)},
    {"name": "Rock", "size": 64, "stretch": 6.0, "colour": (122, 120, 112), "spread": (40, 40, 38)},
]

# Each army's skin: the cloth colour, the darker edge and the emblem's colour and shape.
SKINS = {
    "Guard": {"cloth": (52, 84, 178), "edge": (24, 36, 84), "emblem": (236, 232, 214), "shape": "cross"},
    "Raider": {"cloth": (176, 58, 34), "edge": (78, 24, 14), "emblem": (30, 24, 20), "shape": "stripes"},
}
SKIN_SIZE = 32

SKY_TIME_OF_DAY = 10.0  # hours: mid-morning, the sun well up
# The light: ambient and sun colours, the sun's compass angle and height in degrees.
AMBIENT, SUN_COLOUR, SUN_ANGLE, SUN_PITCH = (0.45, 0.45, 0.5), (0.8, 0.78, 0.7), 135, 55
SKY_WIDTH, SKY_HEIGHT = 24, 32  # one column per hour from 6:00, zenith to horizon
DOME_WIDTH = 0.2  # across, as a share of its height


def dds(width, height, pixels):
    """An uncompressed A8R8G8B8 DDS file of one level; pixels are (r, g, b, a) rows from the top."""
    header = struct.pack("<7I44x", 124, 0x100F, height, width, width * 4, 0, 1)
    header += struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header += struct.pack("<4I4x", 0x1000, 0, 0, 0)
    body = bytearray()
    for r, g, b, a in pixels:
        body += bytes((b, g, r, a))
    return b"DDS " + header + bytes(body)


def clamp_byte(value):
    return max(0, min(255, int(round(value))))


class TiledNoise:
    """Value noise that repeats every `period` units, summed over octaves; values about -1 to 1."""

    def __init__(self, seed, period, octaves=4):
        rng = random.Random(seed)
        self.period = period
        self.octaves = octaves
        self.lattice = [[rng.uniform(-1, 1) for _ in range(64)] for _ in range(64)]

    def _smooth(self, x, y, cells):
        x0, y0 = math.floor(x), math.floor(y)
        fx, fy = x - x0, y - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)

        def at(i, j):
            return self.lattice[j % cells % 64][i % cells % 64]

        top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx
        bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx
        return top + (bottom - top) * fy

    def __call__(self, x, y):
        total, amplitude, cells = 0.0, 0.5, 4
        for _ in range(self.octaves):
            scale = cells / self.period
            total += amplitude * self._smooth(x * scale, y * scale, cells)
            amplitude *= 0.5
            cells *= 2
        return total


def terrain_texture(layer, seed):
    size = layer["size"]
    noise, grain = TiledNoise(seed, size), random.Random(seed + 1)
    pixels = []
    for y in range(size):
        for x in range(size):
            n = noise(x, y) + grain.uniform(-0.15, 0.15)
            pixels.append(tuple(clamp_byte(c + s * n) for c, s in zip(layer["colour"], layer["spread"])) + (255,))
    return dds(size, size, pixels)


def sky_colour_texture():
    """Columns are hours from 6:00 (the renderer's u is (time of day - 6) / 24), rows run from the
    zenith to the horizon: deep blue above a pale horizon by day, dark blue by night, a warm horizon
    at dawn and dusk."""
    pixels = []
    for row in range(SKY_HEIGHT):
        down = row / (SKY_HEIGHT - 1)
        for column in range(SKY_WIDTH):
            hour = 6.0 + 24.0 * (column + 0.5) / SKY_WIDTH
            day = max(0.0, math.sin(math.pi * (hour - 6.0) / 12.0))
            light = min(1.0, day * 2.5)
            zenith = [n + (d - n) * light for n, d in zip((6, 10, 30), (58, 110, 196))]
            horizon = [n + (d - n) * light for n, d in zip((20, 24, 44), (196, 214, 232))]
            colour = [z + (h - z) * down ** 3 for z, h in zip(zenith, horizon)]
            twilight = min(abs(hour - 6.0), abs(hour - 18.0), abs(hour - 30.0))  # hours from sunrise or sunset
            glow = max(0.0, 1.0 - twilight / 1.5) * down ** 3
            colour = [c + g * glow for c, g in zip(colour, (120, 50, -10))]
            pixels.append(tuple(clamp_byte(c) for c in colour) + (255,))
    return dds(SKY_WIDTH, SKY_HEIGHT, pixels)


def in_emblem(shape, u, v):
    if shape == "cross":
        return (abs(u - 0.5) < 0.09 and abs(v - 0.5) < 0.3) or (abs(v - 0.58) < 0.09 and abs(u - 0.5) < 0.26)
    return 0.2 < u < 0.8 and 0.2 < v < 0.8 and int((u + v) * 6) % 2 == 0


def edge_distance(u, v):
    return min(u, v, 1 - u, 1 - v)


def skin_texture(skin, seed):
    """A skin for each face of the creatures' box: cloth with a darker edge and the army's emblem."""
    grain = random.Random(seed)
    pixels = []
    for y in range(SKIN_SIZE):
        for x in range(SKIN_SIZE):
            u, v = (x + 0.5) / SKIN_SIZE, (y + 0.5) / SKIN_SIZE
            colour = skin["edge"] if edge_distance(u, v) < 0.1 else skin["cloth"]
            if in_emblem(skin["shape"], u, v):
                colour = skin["emblem"]
            shade = 1.0 + grain.uniform(-0.08, 0.08)
            pixels.append(tuple(clamp_byte(c * shade) for c in colour) + (255,))
    return dds(SKIN_SIZE, SKIN_SIZE, pixels)


def mask_texture():
    """The player-colour mask: opaque (player colour) in a band inside the skins' edge."""
    pixels = []
    for y in range(SKIN_SIZE):
        for x in range(SKIN_SIZE):
            d = edge_distance((x + 0.5) / SKIN_SIZE, (y + 0.5) / SKIN_SIZE)
            alpha = 255 if 0.1 <= d < 0.16 else 0
            pixels.append((255, 255, 255, alpha))
    return dds(SKIN_SIZE, SKIN_SIZE, pixels)


def static_mesh(positions, uvs, normals, triangles):
    """A static mesh file: header with bounds, 16-bit indices, 32-byte vertices, no records."""
    lows = [min(p[i] for p in positions) for i in range(3)]
    highs = [max(p[i] for p in positions) for i in range(3)]
    centre = [(a + b) / 2 for a, b in zip(lows, highs)]
    sphere = max(math.dist(p, centre) for p in positions)
    cylinder = max(math.hypot(p[0] - centre[0], p[1] - centre[1]) for p in positions)
    out = bytearray(b"v0003STM")
    out += struct.pack("<II6fffI", len(positions), len(triangles), *lows, *highs, sphere, cylinder, 0)
    out += struct.pack("<%dH" % (3 * len(triangles)), *[i for t in triangles for i in t])
    for p, n, uv in zip(positions, normals, uvs):
        out += struct.pack("<8f", *p, *n, *uv)
    return bytes(out)


def facing(positions, triangle, toward):
    """The triangle wound so that its face is seen from the side `toward` points to (the winding the
    creatures' box uses for its outside)."""
    a, b, c = (positions[i] for i in triangle)
    ab = [b[i] - a[i] for i in range(3)]
    ac = [c[i] - a[i] for i in range(3)]
    cross = (ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0])
    if sum(x * t for x, t in zip(cross, toward)) < 0:
        return (triangle[0], triangle[2], triangle[1])
    return triangle


def sky_dome(rings=16, segments=24):
    """The sky around the eye, seen from inside: a closed shell, narrow across (DOME_WIDTH of its
    height) so that, seen from the camera's height, its horizon meets the far edge of the drawn ground
    and the sky fills what lies beyond it. The sky shader colours it by each vertex's height: from
    the zenith down to the horizon, and the horizon's colour below."""
    positions, uvs = [], []
    for r in range(rings + 1):
        elevation = math.pi / 2 - math.pi * r / rings
        for s in range(segments):
            azimuth = 2 * math.pi * s / segments
            across = DOME_WIDTH * math.cos(elevation)
            positions.append((across * math.cos(azimuth), across * math.sin(azimuth), math.sin(elevation)))
            uvs.append((s / segments, r / rings))
    triangles = []
    for r in range(rings):
        upper, lower = r * segments, (r + 1) * segments
        for s in range(segments):
            t = (s + 1) % segments
            triangles += [(upper + s, lower + s, lower + t), (upper + s, lower + t, upper + t)]
    # The poles' rings collapse to a point: their triangles without area are left out.
    triangles = [t for t in triangles if len({positions[i] for i in t}) == 3]
    inward = []
    for triangle in triangles:
        centroid = [sum(positions[i][k] for i in triangle) / 3 for k in range(3)]
        inward.append(facing(positions, triangle, [-c for c in centroid]))
    normals = [tuple(-c for c in p) for p in positions]
    return static_mesh(positions, uvs, normals, inward)


def smoothstep(low, high, value):
    t = max(0.0, min(1.0, (value - low) / (high - low)))
    return t * t * (3 - 2 * t)


def splatter_layers(size, heights, specks):
    """The first three splatter layers of a map of size x size cells (one byte per vertex, row by
    row): grass, with patches of dirt and a trodden strip across the middle rows, rock on rises and
    in scattered outcrops; the specks (per vertex, 0 to 255) add dirt."""
    vertices = size + 1
    patches, outcrops = TiledNoise(31, size, octaves=5), TiledNoise(47, size, octaves=4)
    grass, dirt, rock = bytearray(vertices * vertices), bytearray(vertices * vertices), bytearray(vertices * vertices)
    for y in range(vertices):
        strip = math.exp(-((y - size / 2) / (size / 40)) ** 2)
        for x in range(vertices):
            i = y * vertices + x
            d = max(smoothstep(0.12, 0.35, patches(x, y)), 0.5 * strip, specks[i] / 255)
            r = smoothstep(0.18, 0.4, outcrops(x, y) + heights[i] / 150)
            d, r = d * (1 - r), r
            dirt[i], rock[i] = clamp_byte(255 * d), clamp_byte(255 * r)
            grass[i] = 255 - dirt[i] - rock[i]
    return [grass, dirt, rock]


def map_look_script():
    """Lines of a map script (CurMap) that set the palette, the sky and the light."""
    lines = ["-- The map's look: palette textures, sky and light (tools/demo_art.py).\n"]
    for n, layer in enumerate(TERRAIN_LAYERS):
        entry = "CurMap.SplatterPalette[%d]" % (n + 1)
        lines.append('%s.Texture = "%s/%s"\n' % (entry, TERRAIN_FOLDER, layer["name"]))
        lines.append('%s.Name = "%s"\n' % (entry, layer["name"]))
        lines.append("%s.Stretch = %g\n" % (entry, layer["stretch"]))
    lines.append('CurMap.SkyColorTexture = "%s"\n' % SKY_COLOUR)
    lines.append("CurMap.SkyTimeofDay = %g\n" % SKY_TIME_OF_DAY)
    lines.append("CurMap.Ambient = {%g, %g, %g}\n" % AMBIENT)
    lines.append("CurMap.SunColor = {%g, %g, %g}\n" % SUN_COLOUR)
    lines.append("CurMap.SunAngle = %g\nCurMap.SunPitch = %g\n" % (SUN_ANGLE, SUN_PITCH))
    return "".join(lines)


def skin_lines(army):
    """Template lines giving an army ("Guard" or "Raider") its skin and the player-colour trim."""
    return ('T.Texture[1] = "%s/%sSkin"\nT.Texture[2] = "%s"\nT.DefaultTexture = 1\nT.DefaultPlayerMask = 2\n'
            % (UNIT_FOLDER, army, CREATURE_MASK))


def write_art(root):
    """Writes every texture and mesh under the content folder root."""
    files = {SKY_COLOUR + ".dds": sky_colour_texture(), SKY_FOLDER + "/SkyColorDome.twm": sky_dome(),
             CREATURE_MASK + ".dds": mask_texture()}
    for n, layer in enumerate(TERRAIN_LAYERS):
        files["%s/%s.dds" % (TERRAIN_FOLDER, layer["name"])] = terrain_texture(layer, 100 + n)
    for n, (army, skin) in enumerate(sorted(SKINS.items())):
        files["%s/%sSkin.dds" % (UNIT_FOLDER, army)] = skin_texture(skin, 200 + n)
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
