#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_scenario_archive: small scenarios and saved games, and damaged ones."""
import io
import os
import struct
import sys
import zipfile

def map_bin(name, width, height):
    vertices = (width + 1) * (height + 1)
    out = struct.pack("<I", len(name)) + name + struct.pack("<II", width, height)
    out += b"".join(struct.pack("<h", (k * 7) % 50) for k in range(vertices))
    out += bytes(vertices * 16)
    out += b"".join(struct.pack("<Iihh", 0, 0, -4095, 0) for _ in range(vertices))
    return out

def flat_map_bin(name, width, height):
    """A map of the size, flat and dry everywhere: large grids that compress to little."""
    vertices = (width + 1) * (height + 1)
    return (struct.pack("<I", len(name)) + name + struct.pack("<II", width, height) + bytes(vertices * 18) +
            struct.pack("<Iihh", 0, 0, -4095, 0) * vertices)

def elseif_chain(branches):
    lines = [b"local x = 0", b"if x == 0 then x = 1"]
    lines += [b"elseif x == %d then x = %d" % (i, i + 1) for i in range(1, branches)]
    return b"\n".join(lines + [b"end"])

HEADER = (b"var O,C;\nvar NewObj;\nvar NewDObj;\nvar M=CurMap;\n"
          b"NewObj=M.NewObjectFromSave\nNewDObj=M.NewDeadObjectFromSave\n")

def archive(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as zf:
        for name, data in members:
            zf.writestr(name, data)
    return out.getvalue()

def main(folder):
    os.makedirs(folder, exist_ok=True)
    scenario = [
        ("ScenarioProperties.txt", b"SetObjectIDCurrentIndex(1,2,0,0)\r\n"),
        ("MapBin0.map", map_bin(b"Seed", 16, 16)),
        ("MapProperties0.txt", b"var M=MapList[1]\r\nM.SunAngle=45\r\n"),
        ("MapObject0_0_0.txt", HEADER),
        ("LevelScript.txt", b"-- level\n"),
    ]
    saved = [
        ("ScenarioProperties.txt", b"SetObjectIDCurrentIndex(9,0,0,0)\r\nDisableCreation()\r\n"
                                   b"SetFormationIDCurrentIndex(3,0,0,0)\r\nSaved[\"a\"]=1\r\n"),
        ("MapBin0.map", map_bin(b"A", 16, 16)),
        ("ForofWar0_0.fow", bytes([0x5A]) * 128),
        ("MapBin1.map", map_bin(b"B", 32, 16)),
        ("ForofWar1_0.fow", bytes(200)),
        ("MapProperties0.txt", b"var M=MapList[1]\r\n"),
        ("MapObject0_0_0.txt", HEADER),
        ("Battalions.txt", b"var B;\r\nvar NEB=MapList[1].NewEmptyBattalion;\r\n"),
        ("LevelScript.txt", b""),
    ]
    seeds = {
        "scenario.zip": archive(scenario),
        "stored.zip": archive(scenario, zipfile.ZIP_STORED),
        "saved_game.zip": archive(saved),
        "single_object_member.zip": archive(scenario[:2] + [("MapObject0.txt", b"x = (")]),
        "truncated_map.zip": archive([("MapBin0.map", map_bin(b"T", 16, 16)[:300])]),
        "no_first_map.zip": archive([("MapBin1.map", map_bin(b"X", 16, 16))]),
        "cut_archive.zip": archive(scenario)[:700],
        # Over the target's load budgets: maps beyond its memory, members beyond its time.
        "large_maps.zip": archive(scenario[:1] + [("MapBin%d.map" % i, flat_map_bin(b"L", 1008, 1008))
                                                  for i in range(3)]),
        "looping_members.zip": archive(scenario[:2] + [("MapObject0_0_0.txt", b"while true do end"),
                                                       ("LevelScript.txt", b"while true do end")]),
        "slow_compile.zip": archive(scenario[:2] + [("MapProperties0.txt", elseif_chain(20000))]),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "seeds", "scenario_archive"))
