#!/usr/bin/env python3
"""Writes gd/src/effects/bomb_mesh.json, the falling bomb the library builds
itself: a body of revolution along z with its nose towards +z, a painted band
behind the nose, and a box tail of four fins in a ring. Every three vertices
form one triangle (flat shaded, no index list); colours are linear.

    python3 scripts/bomb_mesh.py > gd/src/effects/bomb_mesh.json
"""
import math

SIDES = 16
BODY = (0.0704, 0.0844, 0.0356)
FINS = (0.0452, 0.0545, 0.0242)
BAND = (0.7605, 0.4851, 0.0437)

tris = []  # (a, b, c, colour, centre the normal points away from)


def ring(z, r):
    return [(r * math.cos(2 * math.pi * k / SIDES), r * math.sin(2 * math.pi * k / SIDES), z)
            for k in range(SIDES)]


def band(z0, r0, z1, r1, colour):
    a, b = ring(z0, r0), ring(z1, r1)
    for k in range(SIDES):
        k1 = (k + 1) % SIDES
        zc = (z0 + z1) / 2
        tris.append((a[k], a[k1], b[k1], colour, (0, 0, zc)))
        tris.append((a[k], b[k1], b[k], colour, (0, 0, zc)))


def fan(tip, z, r, colour):
    a = ring(z, r)
    for k in range(SIDES):
        tris.append((tip, a[k], a[(k + 1) % SIDES], colour, (0, 0, (tip[2] + z) / 2)))


def box(lo, hi, turn, colour):
    """An axis-aligned box turned about z by `turn` quarter turns: 12 triangles."""
    c, s = round(math.cos(turn * math.pi / 2)), round(math.sin(turn * math.pi / 2))

    def at(x, y, z):
        return (c * x - s * y, s * x + c * y, z)

    corners = [[[at((lo, hi)[i][0], (lo, hi)[j][1], (lo, hi)[k][2]) for k in range(2)] for j in range(2)]
               for i in range(2)]
    centre = at((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2)
    faces = []
    for axis in range(3):
        for side in range(2):
            quad = []
            for u in range(2):
                for v in range(2):
                    idx = [0, 0, 0]
                    idx[axis] = side
                    idx[(axis + 1) % 3] = u
                    idx[(axis + 2) % 3] = v
                    quad.append(corners[idx[0]][idx[1]][idx[2]])
            faces.append((quad[0], quad[1], quad[3], quad[2]))
    for p0, p1, p2, p3 in faces:
        tris.append((p0, p1, p2, colour, centre))
        tris.append((p0, p2, p3, colour, centre))


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


# Body: nose cone, nose, painted band, cylinder, taper, tail cone.
fan((0, 0, 0.161), 0.146, 0.028, BODY)
band(0.146, 0.028, 0.129, 0.05, BODY)
band(0.129, 0.05, 0.101, 0.05, BAND)
band(0.101, 0.05, -0.02, 0.05, BODY)
band(-0.02, 0.05, -0.11, 0.03, BODY)
band(-0.11, 0.03, -0.17, 0.006, BODY)
# Tail: four fins and the ring that joins their tips.
for q in range(4):
    box((0.012, -0.0025, -0.17), (0.05, 0.0025, -0.10), q, FINS)
band(-0.165, 0.05, -0.125, 0.05, FINS)

position, normal, color = [], [], []
for a, b, c, colour, centre in tris:
    n = cross(sub(b, a), sub(c, a))
    mid = tuple((a[i] + b[i] + c[i]) / 3 for i in range(3))
    if dot(n, sub(mid, centre)) < 0:
        b, c = c, b
        n = tuple(-x for x in n)
    length = math.sqrt(dot(n, n))
    for p in (a, b, c):
        position.append(p)
        normal.append(tuple(x / length for x in n))
        color.append(colour)

assert len(position) == 768, len(position)


def num(x):
    text = f"{x:.5f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def rows(values):
    return ",\n".join("  " + ", ".join(num(x) for x in v) for v in values)


print("{")
print('"position": [\n' + rows(position) + "\n],")
print('"normal": [\n' + rows(normal) + "\n],")
print('"color": [\n' + rows(color) + "\n],")
print('"aTeam": [\n' + rows([[1] * 16] * (len(position) // 16)) + "\n],")
print('"index": null')
print("}")
