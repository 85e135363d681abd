#!/usr/bin/env python3
"""Writes a small model in each format the importer is tested with into a directory.

Every pyramid_* file holds the same square pyramid (base 2 x 2, apex 1.5 above the base's
centre), stored the way its format is usually written: Y up for OBJ, PLY, OFF, glTF and
FBX, Z up for STL, 3DS and COLLADA (which says so in its header). Imported with the
default up axis, the apex is the model's single highest point. A few files exercise more:
the glTF places the pyramid under a translated, scaled parent node, the GLB draws it
twice, the OBJ carries texture coordinates, normals and a material library.

The tower_* files hold a tall pyramid (base 1 x 1, apex 3 up) stored with another up
axis each: SMD (Z up by convention), X (left-handed, Y up by convention; and one with a
Z-up model's coordinates as they were, as some exporters write them), COLLADA with X_UP, FBX saying Z up and -X up. Imported
upright, the model is taller than wide and its apex is the single highest point.

vast_count.off is a 300-byte OFF whose header claims 300 million vertices: a reader that
believes it needs gigabytes before it finds out.

Exits 0 when every file is written, 1 when one cannot be, 2 on a usage error.
"""
import base64
import json
import os
import struct
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generator_args  # noqa: E402

NAME = "make_import_corpus.py"

# Y-up pyramid: base corners counter-clockwise seen from above, then the apex.
POS_Y = [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1), (0, 1.5, 0)]
# Outward faces (counter-clockwise seen from outside): the base as a quad, four sides.
BASE_QUAD = (0, 1, 2, 3)
SIDES = [(3, 2, 4), (2, 1, 4), (1, 0, 4), (0, 3, 4)]
TRIS = [(0, 1, 2), (0, 2, 3)] + SIDES  # the base seen from below is 0 1 2 3


def z_up(p):
    x, y, z = p
    return (x, -z, y)


POS_Z = [z_up(p) for p in POS_Y]

# The tall pyramid, Y up; the same faces as the pyramid.
TOWER_Y = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 0, 0.5), (-0.5, 0, 0.5), (0, 3, 0)]


def turn(p, up):
    """A Y-up point as stored by a file whose up axis is `up` (x, -x, y, -y, z, -z); the
    inverse of the turn the importer makes."""
    x, y, z = p
    return {"y": (x, y, z), "-y": (x, -y, -z), "z": (x, -z, y), "-z": (x, z, -y),
            "x": (y, -x, z), "-x": (-y, x, z)}[up]


def normal(p, a, b, c):
    ax, ay, az = (p[b][i] - p[a][i] for i in range(3))
    bx, by, bz = (p[c][i] - p[a][i] for i in range(3))
    n = (ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx)
    length = sum(v * v for v in n) ** 0.5
    return tuple(v / length for v in n)


def obj(d):
    (d / "pyramid.mtl").write_text("newmtl stone\nKd 0.8 0.7 0.6\n")
    lines = ["mtllib pyramid.mtl", "o pyramid"]
    lines += ["v %g %g %g" % p for p in POS_Y]
    lines += ["vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1", "vt 0.5 1"]
    faces = [BASE_QUAD] + SIDES
    for f in faces:
        lines.append("vn %g %g %g" % normal(POS_Y, *f[:3]))
    lines.append("usemtl stone")
    for k, f in enumerate(faces):
        lines.append("f " + " ".join("%d/%d/%d" % (v + 1, v + 1, k + 1) for v in f))
    (d / "pyramid.obj").write_text("\n".join(lines) + "\n")


def stl_ascii(d):
    out = ["solid pyramid"]
    for t in TRIS:
        out.append("  facet normal %g %g %g" % normal(POS_Z, *t))
        out.append("    outer loop")
        out += ["      vertex %g %g %g" % POS_Z[v] for v in t]
        out += ["    endloop", "  endfacet"]
    out.append("endsolid pyramid")
    (d / "pyramid_ascii.stl").write_text("\n".join(out) + "\n")


def stl_binary(d):
    blob = bytearray(b"binary pyramid".ljust(80, b" "))
    blob += struct.pack("<I", len(TRIS))
    for t in TRIS:
        blob += struct.pack("<3f", *normal(POS_Z, *t))
        for v in t:
            blob += struct.pack("<3f", *POS_Z[v])
        blob += struct.pack("<H", 0)
    (d / "pyramid_binary.stl").write_bytes(bytes(blob))


def ply_header(fmt, extra=""):
    return ("ply\nformat %s 1.0\ncomment pyramid\nelement vertex %d\nproperty float x\n"
            "property float y\nproperty float z\n%selement face %d\n"
            "property list uchar int vertex_indices\nend_header\n"
            % (fmt, len(POS_Y), extra, 1 + len(SIDES)))


def ply(d):
    body = "".join("%g %g %g\n" % p for p in POS_Y)
    body += "4 %d %d %d %d\n" % BASE_QUAD
    body += "".join("3 %d %d %d\n" % s for s in SIDES)
    (d / "pyramid_ascii.ply").write_text(ply_header("ascii") + body)
    blob = bytearray(ply_header("binary_little_endian").encode())
    for p in POS_Y:
        blob += struct.pack("<3f", *p)
    blob += struct.pack("<B4i", 4, *BASE_QUAD)
    for s in SIDES:
        blob += struct.pack("<B3i", 3, *s)
    (d / "pyramid_binary.ply").write_bytes(bytes(blob))


def off(d):
    lines = ["OFF", "%d %d 0" % (len(POS_Y), 1 + len(SIDES))]
    lines += ["%g %g %g" % p for p in POS_Y]
    lines.append("4 %d %d %d %d" % BASE_QUAD)
    lines += ["3 %d %d %d" % s for s in SIDES]
    (d / "pyramid.off").write_text("\n".join(lines) + "\n")


def gltf_parts(instances):
    positions = b"".join(struct.pack("<3f", *p) for p in POS_Y)
    indices = b"".join(struct.pack("<3H", *t) for t in TRIS)
    pad = (4 - len(indices) % 4) % 4
    binary = positions + indices + b"\0" * pad
    doc = {
        "asset": {"version": "2.0", "generator": "make_import_corpus.py"},
        "scene": 0,
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": len(positions), "target": 34962},
            {"buffer": 0, "byteOffset": len(positions), "byteLength": len(indices), "target": 34963},
        ],
        "accessors": [
            {"bufferView": 0, "componentType": 5126, "count": len(POS_Y), "type": "VEC3",
             "min": [-1, 0, -1], "max": [1, 1.5, 1]},
            {"bufferView": 1, "componentType": 5123, "count": 3 * len(TRIS), "type": "SCALAR"},
        ],
    }
    if instances == 1:
        # A parent that moves and scales its child: the importer bakes both transforms.
        doc["nodes"] = [{"translation": [10, 0, 0], "scale": [2, 2, 2], "children": [1]}, {"mesh": 0}]
        doc["scenes"] = [{"nodes": [0]}]
    else:
        doc["nodes"] = [{"mesh": 0, "translation": [-2 * k, 0, 0]} for k in range(instances)]
        doc["scenes"] = [{"nodes": list(range(instances))}]
    return doc, binary


def gltf(d):
    doc, binary = gltf_parts(1)
    doc["buffers"] = [{"byteLength": len(binary),
                       "uri": "data:application/octet-stream;base64," + base64.b64encode(binary).decode()}]
    (d / "pyramid.gltf").write_text(json.dumps(doc, indent=1) + "\n")

    doc, binary = gltf_parts(2)
    doc["buffers"] = [{"byteLength": len(binary)}]
    text = json.dumps(doc).encode()
    text += b" " * ((4 - len(text) % 4) % 4)
    chunks = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    (d / "pyramid_twice.glb").write_bytes(struct.pack("<4sII", b"glTF", 2, 12 + len(chunks)) + chunks)


def collada(d, name="pyramid.dae", pos=POS_Z, up="Z_UP"):
    floats = " ".join("%g" % c for p in pos for c in p)
    tris = " ".join("%d" % v for t in TRIS for v in t)
    (d / name).write_text(f"""<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>{up}</up_axis></asset>
  <library_geometries>
    <geometry id="pyramid" name="pyramid">
      <mesh>
        <source id="pyramid-pos">
          <float_array id="pyramid-pos-array" count="{3 * len(pos)}">{floats}</float_array>
          <technique_common>
            <accessor source="#pyramid-pos-array" count="{len(pos)}" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="pyramid-vtx"><input semantic="POSITION" source="#pyramid-pos"/></vertices>
        <triangles count="{len(TRIS)}">
          <input semantic="VERTEX" source="#pyramid-vtx" offset="0"/>
          <p>{tris}</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="scene">
      <node id="pyramid-node" name="pyramid"><instance_geometry url="#pyramid"/></node>
    </visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
""")


def chunk(cid, payload):
    return struct.pack("<HI", cid, 6 + len(payload)) + payload


def three_ds(d):
    verts = struct.pack("<H", len(POS_Z)) + b"".join(struct.pack("<3f", *p) for p in POS_Z)
    faces = struct.pack("<H", len(TRIS)) + b"".join(struct.pack("<4H", *t, 7) for t in TRIS)
    mesh = chunk(0x4100, chunk(0x4110, verts) + chunk(0x4120, faces))
    obj_ = chunk(0x4000, b"pyramid\0" + mesh)
    edit = chunk(0x3D3D, chunk(0x3D3E, struct.pack("<I", 3)) + obj_)
    (d / "pyramid.3ds").write_bytes(chunk(0x4D4D, chunk(0x0002, struct.pack("<I", 3)) + edit))


def fbx_ascii(d, name="pyramid.fbx", pos=POS_Y, up_axis=1, up_sign=1):
    verts = ",".join("%g" % c for p in pos for c in p)
    polys = []
    for f in [BASE_QUAD] + SIDES:
        polys += list(f[:-1]) + [-f[-1] - 1]  # the last index of a polygon is stored as -(i + 1)
    (d / name).write_text(f"""; FBX 7.4.0 project file
; written by make_import_corpus.py
FBXHeaderExtension:  {{
	FBXHeaderVersion: 1003
	FBXVersion: 7400
	Creator: "make_import_corpus.py"
}}
GlobalSettings:  {{
	Version: 1000
	Properties70:  {{
		P: "UpAxis", "int", "Integer", "",{up_axis}
		P: "UpAxisSign", "int", "Integer", "",{up_sign}
		P: "FrontAxis", "int", "Integer", "",2
		P: "FrontAxisSign", "int", "Integer", "",1
		P: "CoordAxis", "int", "Integer", "",0
		P: "CoordAxisSign", "int", "Integer", "",1
		P: "UnitScaleFactor", "double", "Number", "",1
	}}
}}
Objects:  {{
	Geometry: 1000, "Geometry::pyramid", "Mesh" {{
		Vertices: *{3 * len(pos)} {{
			a: {verts}
		}}
		PolygonVertexIndex: *{len(polys)} {{
			a: {",".join(str(i) for i in polys)}
		}}
		GeometryVersion: 124
	}}
	Model: 2000, "Model::pyramid", "Mesh" {{
		Version: 232
	}}
}}
Connections:  {{
	C: "OO",1000,2000
	C: "OO",2000,0
}}
""")


def smd(d, name, pos):
    """Valve SMD: a skeleton of one bone, then the triangles, each vertex with its bone,
    position, normal and texture coordinates."""
    lines = ["version 1", "nodes", '0 "root" -1', "end", "skeleton", "time 0", "0 0 0 0 0 0 0", "end",
             "triangles"]
    for t in TRIS:
        lines.append("stone.bmp")
        n = normal(pos, *t)
        lines += ["0 %g %g %g %g %g %g 0 0" % (pos[v] + n) for v in t]
    lines.append("end")
    (d / name).write_text("\n".join(lines) + "\n")


def directx(d, name, pos, convert=True):
    """DirectX text .x: left-handed, so z is mirrored and the faces wound clockwise; or,
    with convert False, the coordinates and faces as they are, as an exporter that leaves
    a Z-up model's axes alone writes them."""
    lh = [(x, y, -z) for x, y, z in pos] if convert else list(pos)
    order = (0, 2, 1) if convert else (0, 1, 2)
    matrix = ",".join("%.6f" % v for v in (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1))
    lines = ["xof 0303txt 0032", "Frame tower {", " FrameTransformMatrix {", "  %s;;" % matrix, " }",
             " Mesh {", "  %d;" % len(lh)]
    lines += ["  %g;%g;%g;%s" % (p + ("," if k < len(lh) - 1 else ";",)) for k, p in enumerate(lh)]
    lines.append("  %d;" % len(TRIS))
    lines += ["  3;%d,%d,%d;%s" % (tuple(t[i] for i in order) + ("," if k < len(TRIS) - 1 else ";",))
              for k, t in enumerate(TRIS)]
    lines += [" }", "}"]
    (d / name).write_text("\n".join(lines) + "\n")


def towers(d):
    smd(d, "tower_z.smd", [turn(p, "z") for p in TOWER_Y])
    directx(d, "tower.x", TOWER_Y)
    directx(d, "tower_z.x", [turn(p, "z") for p in TOWER_Y], convert=False)
    collada(d, "tower_x_up.dae", [turn(p, "x") for p in TOWER_Y], "X_UP")
    fbx_ascii(d, "tower_z.fbx", [turn(p, "z") for p in TOWER_Y], 2, 1)
    fbx_ascii(d, "tower_minus_x.fbx", [turn(p, "-x") for p in TOWER_Y], 0, -1)


def vast_count(d):
    comment = "# This header claims 300 million vertices; the file holds five."
    body = ("300000000 5 0\n-1 0 -1\n1 0 -1\n1 0 1\n-1 0 1\n0 1.5 0\n"
            "4 0 1 2 3\n3 3 2 4\n3 2 1 4\n3 1 0 4\n3 0 3 4\n")
    comment += " " + "." * (300 - len("OFF\n") - len(comment) - 2 - len(body))
    (d / "vast_count.off").write_text("OFF\n" + comment + "\n" + body)


def main():
    d = Path(generator_args.output_operand(NAME, f"usage: {NAME} DIR\n", "\n" + __doc__.lstrip()))
    try:
        d.mkdir(parents=True, exist_ok=True)
        for make in (obj, stl_ascii, stl_binary, ply, off, gltf, collada, three_ds, fbx_ascii, towers, vast_count):
            make(d)
    except OSError as e:
        generator_args.fail(NAME, e.filename or str(d), e.strerror or str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main())
