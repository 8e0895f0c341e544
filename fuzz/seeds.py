#!/usr/bin/env python3
"""Seeds for the fuzz targets, made from real saved games.

  seeds.py state DIR [--cv CV]     saves of every map type (tiny, 2 seats), of
                                   a match with computer seats of every level
                                   and of the bundled scenario: each as a
                                   container (first byte 0) and as a body
                                   (first byte 1) for state_fuzz
  seeds.py mutate SRC DST N [--seed S]
                                   N bodies from the body seeds in SRC with
                                   one to three entity fields (or the seat
                                   count) set to values a hostile file could
                                   hold: owners out of range, a type that is
                                   not the definition, sizes and footprints
                                   off the map, ids of no entity, ...
  seeds.py spatial DIR [--cv CV]   the spatial hashes of saved games (first
                                   byte 0), and their pathfinders followed by
                                   goals over the map and the navigation grid
                                   (first byte 1), for spatial_fuzz
  seeds.py client DIR [--cv CV]    the client's readers, one subdirectory per
                                   target: snapshots of real matches (full
                                   and change-only, with territory, roads,
                                   cleared tiles and nodes) and hostile
                                   territory runs (client_apply), those and
                                   the start messages as frames (server_msg),
                                   start records (game_init), lobby records
                                   (lobby), saved skirmishes (skirmish_save),
                                   player settings (user_settings), match
                                   settings (settings), scenarios (scenario)
                                   and scripted commands (command)

Needs the zstd command. Files are named after what they hold.
"""

import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

MAP_TYPES = ["continental", "lakes", "highlands", "mediterranean", "world", "archipelago"]
SCENARIOS = ["tools/cv/scenarios/opening.json"]
MAX_BODY_SEED = 4 << 20
MAX_GRID_SEED = 1 << 18
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---------------------------------------------------------------- MessagePack


def skip(b, p):
    """The end of the value at p."""
    return value(b, p)[2]


def value(b, p):
    """(kind, scalar or count, end, payload start) of the value at p."""
    t = b[p]
    if t <= 0x7F:
        return ("int", t, p + 1, p + 1)
    if t >= 0xE0:
        return ("int", t - 256, p + 1, p + 1)
    if 0x80 <= t <= 0x8F:
        return container(b, p + 1, t & 15, 2)
    if 0x90 <= t <= 0x9F:
        return container(b, p + 1, t & 15, 1)
    if 0xA0 <= t <= 0xBF:
        n = t & 31
        return ("str", b[p + 1 : p + 1 + n], p + 1 + n, p + 1)
    if t == 0xC0:
        return ("nil", None, p + 1, p + 1)
    if t in (0xC2, 0xC3):
        return ("bool", t == 0xC3, p + 1, p + 1)
    sizes = {0xC4: 1, 0xC5: 2, 0xC6: 4, 0xD9: 1, 0xDA: 2, 0xDB: 4}
    if t in sizes:
        k = sizes[t]
        n = int.from_bytes(b[p + 1 : p + 1 + k], "big")
        kind = "bin" if t < 0xD0 else "str"
        return (kind, b[p + 1 + k : p + 1 + k + n], p + 1 + k + n, p + 1 + k)
    if t == 0xCA:
        return ("float", struct.unpack(">f", b[p + 1 : p + 5])[0], p + 5, p + 1)
    if t == 0xCB:
        return ("float", struct.unpack(">d", b[p + 1 : p + 9])[0], p + 9, p + 1)
    ints = {0xCC: (1, False), 0xCD: (2, False), 0xCE: (4, False), 0xCF: (8, False),
            0xD0: (1, True), 0xD1: (2, True), 0xD2: (4, True), 0xD3: (8, True)}
    if t in ints:
        k, signed = ints[t]
        return ("int", int.from_bytes(b[p + 1 : p + 1 + k], "big", signed=signed), p + 1 + k, p + 1)
    if t in (0xDC, 0xDD, 0xDE, 0xDF):
        k = 2 if t in (0xDC, 0xDE) else 4
        n = int.from_bytes(b[p + 1 : p + 1 + k], "big")
        return container(b, p + 1 + k, n, 1 if t < 0xDE else 2)
    raise ValueError("unknown MessagePack byte 0x%02x at %d" % (t, p))


def container(b, q, n, per):
    start = q
    for _ in range(n * per):
        q = skip(b, q)
    return ("map" if per == 2 else "array", n, q, start)


def elements(b, p):
    """Positions of the elements of an array, or of the keys and values of a map."""
    kind, n, _, q = value(b, p)
    out = []
    for _ in range(n * (2 if kind == "map" else 1)):
        out.append(q)
        q = skip(b, q)
    return out


def entries(b, p):
    """{key: value position} of a map with text keys."""
    pos = elements(b, p)
    return {value(b, pos[i])[1].decode(): pos[i + 1] for i in range(0, len(pos), 2)}


def enc_int(v):
    if 0 <= v <= 0x7F:
        return bytes([v])
    if -32 <= v < 0:
        return bytes([v & 0xFF])
    if 0 <= v <= 0xFFFFFFFF:
        return b"\xce" + v.to_bytes(4, "big")
    if v > 0:
        return b"\xcf" + v.to_bytes(8, "big")
    return b"\xd3" + v.to_bytes(8, "big", signed=True)


def enc_f64(v):
    return b"\xcb" + struct.pack(">d", v)


def enc_str(s):
    s = s.encode()
    return (bytes([0xA0 | len(s)]) if len(s) < 32 else b"\xd9" + bytes([len(s)])) + s


def enc_array(items):
    return bytes([0x90 | len(items)]) + b"".join(items) if len(items) < 16 else \
        b"\xdc" + len(items).to_bytes(2, "big") + b"".join(items)


def enc_map(pairs):
    return bytes([0x80 | len(pairs)]) + b"".join(enc_str(k) + v for k, v in pairs)


# ---------------------------------------------------------------- saves


def save(cv, args, name, out_dir):
    """Runs `cv match ARGS --save`, returns (container, body)."""
    path = os.path.join(out_dir, name + ".save")
    subprocess.run([cv, "match", *args, "--save", path], check=True, stdout=subprocess.DEVNULL, cwd=ROOT)
    with open(path, "rb") as f:
        packed = f.read()
    os.remove(path)
    label = int.from_bytes(packed[32:34], "little")
    body = subprocess.run(["zstd", "-d", "-c"], input=packed[34 + label :], check=True,
                          stdout=subprocess.PIPE).stdout
    return packed, body


def real_saves(cv, tmp):
    for t in MAP_TYPES:
        yield t, save(cv, ["--type", t, "--size", "tiny", "--players", "2", "--ticks", "60"], t, tmp)
    # One human seat and a computer seat of each level, so that inputs reach
    # the computer players' readers.
    for level in ["easy", "moderate", "hard", "expert"]:
        yield "ai_" + level, save(cv, ["--size", "tiny", "--players", "2", "--ai", "1", "--level", level,
                                       "--ticks", "60"], "ai_" + level, tmp)
    for s in SCENARIOS:
        name = os.path.splitext(os.path.basename(s))[0]
        yield name, save(cv, ["--settings", s, "--ticks", "30"], name, tmp)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def cmd_state(a):
    os.makedirs(a.dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (packed, body) in real_saves(a.cv, tmp):
            write(os.path.join(a.dir, name + ".container"), b"\0" + packed)
            # The Earth map's body runs to tens of megabytes: its container only.
            if len(body) <= MAX_BODY_SEED:
                write(os.path.join(a.dir, name + ".body"), b"\1" + body)


# ---------------------------------------------------------------- entity edits

SLOTS = [-3, -2, -1, 0, 1, 2, 3, 4, 5, 7, 100, 2**31 - 1, -(2**31)]
NAMES = ["citizen", "hoplite", "scout", "archer", "city", "farm", "barracks", "dock", "nope", ""]
NUMBERS = [float("nan"), float("inf"), float("-inf"), -1.0, 0.0, 0.5, 3.0, 1e9, -1e9, 1e300, 2.0**31, 2.0**32]
FIELDS = {
    "owner": "slot", "founder": "slot", "capture_by": "slot", "origin": "slot", "rebel": "slot",
    "typ": "name", "def": "name",
    "size": "number", "tx": "number", "tz": "number", "x": "number", "z": "number", "hp": "number",
    "slots": "number", "path_idx": "count", "anim": "count", "volleys": "count", "tier": "count",
    "target_id": "id", "work_id": "id", "inside": "id", "home_id": "id", "led_by": "id",
    "arrested_by": "id", "wing_leader": "id", "group": "id", "building_id": "id", "node_id": "id",
    "city_id": "id", "rally_target": "id",
    "workers": "ids", "prisoners": "ids", "aboard": "ids", "leading": "ids", "escort": "ids",
}


def new_value(rng, kind, next_id):
    ids = [0, 1, next_id - 1, next_id, next_id + 1, rng.randrange(1, max(2, next_id)), 2**22 - 1, 2**32 - 1]
    if kind == "slot":
        return enc_int(rng.choice(SLOTS))
    if kind == "name":
        return enc_str(rng.choice(NAMES))
    if kind == "number":
        return enc_f64(rng.choice(NUMBERS)) if rng.random() < 0.8 else enc_int(rng.choice([0, 1, 255, 2**40]))
    if kind == "count":
        return enc_int(rng.choice([0, 1, 4, 5, 9, 255, 256, 2**32, 2**63]))
    if kind == "id":
        return enc_int(rng.choice(ids))
    return enc_array([enc_int(rng.choice(ids)) for _ in range(rng.randrange(0, 4))])


def edits(body):
    """Where each editable field's value lies: (start, end, kind), and the next id."""
    top = entries(body, 0)
    game = entries(body, top["game"])
    next_id = value(body, game["next_id"])[1]
    spots = [(game["seats"], skip(body, game["seats"]), "seats")]
    for e in elements(body, game["ents"]):
        record = elements(body, e)[1]  # {"Unit": {...}}: the record
        for key, at in entries(body, record).items():
            if key in FIELDS:
                spots.append((at, skip(body, at), FIELDS[key]))
    return spots, next_id


def mutate(rng, body, spots, next_id):
    chosen = sorted(rng.sample(spots, rng.randrange(1, 4)), reverse=True)
    out = bytearray(body)
    for start, end, kind in chosen:
        v = enc_int(rng.choice([0, 1, 3, 5000, 2**32])) if kind == "seats" else new_value(rng, kind, next_id)
        out[start:end] = v
    return bytes(out)


def cmd_mutate(a):
    rng = random.Random(a.seed)
    os.makedirs(a.dst, exist_ok=True)
    bodies = []
    for name in sorted(os.listdir(a.src)):
        if name.endswith(".body"):
            with open(os.path.join(a.src, name), "rb") as f:
                body = f.read()[1:]
            bodies.append((name[:-5], body, *edits(body)))
    for i in range(a.n):
        name, body, spots, next_id = bodies[i % len(bodies)]
        write(os.path.join(a.dst, "%s-%05d.body" % (name, i)), b"\1" + mutate(rng, body, spots, next_id))


# ---------------------------------------------------------------- spatial


def goal(x0, z0, x1, z1, point):
    return enc_map([("x0", enc_f64(x0)), ("z0", enc_f64(z0)), ("x1", enc_f64(x1)), ("z1", enc_f64(z1)),
                    ("px", enc_f64((x0 + x1 + 1) / 2)), ("pz", enc_f64((z0 + z1 + 1) / 2)),
                    ("point", b"\xc3" if point else b"\xc2")])


def cmd_spatial(a):
    os.makedirs(a.dir, exist_ok=True)
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (_, body) in real_saves(a.cv, tmp):
            game = entries(body, entries(body, 0)["game"])
            part = lambda key: body[game[key] : skip(body, game[key])]
            write(os.path.join(a.dir, name + "-units.hash"), b"\0" + part("unit_hash"))
            write(os.path.join(a.dir, name + "-buildings.hash"), b"\0" + part("building_hash"))
            nav = entries(body, game["nav"])
            w, h = value(body, nav["w"])[1], value(body, nav["h"])[1]
            for i in range(4 if w * h <= MAX_GRID_SEED else 0):
                x0, z0 = rng.randrange(w), rng.randrange(h)
                x1, z1 = min(w - 1, x0 + rng.randrange(3)), min(h - 1, z0 + rng.randrange(3))
                g = goal(x0, z0, x1, z1, i % 2 == 1)
                write(os.path.join(a.dir, "%s-path%d" % (name, i)), b"\1" + part("pathfinder") + g + part("nav"))
            write(os.path.join(a.dir, name + "-path-small"), b"\1" + part("pathfinder") + goal(10, 8, 10, 8, True))


# ---------------------------------------------------------------- the client's readers

# Matches whose snapshots seed the client readers: a small map with roads
# and felled forest after some hundreds of ticks, and a few ticks of the
# bundled examples.
CLIENT_MATCHES = [
    ("ai", ["--type", "continental", "--size", "tiny", "--players", "3", "--ai", "2", "--ticks", "600"]),
    ("lakes", ["--type", "lakes", "--size", "tiny", "--players", "2", "--ai", "2", "--ticks", "300"]),
    ("diplomacy", ["--settings", "examples/diplomacy.json", "--ticks", "120"]),
    ("rising", ["--settings", "examples/rising.json", "--ticks", "120"]),
]
# Territory runs that reach beyond the map: each must cost nothing beyond it.
HOSTILE_TERRITORY = {
    "terr_huge_run": b'{"tick":2,"terr":[0,2147483647,1]}',
    "terr_ten_huge_runs": b'{"tick":2,"terr":[' + b",".join([b"0,2147483647,1"] * 10) + b"]}",
    "terr_past_the_end": b'{"tick":2,"terr":[2000000000,2147483647,1]}',
    "terr_negative_start": b'{"tick":2,"terr":[-2147483648,2147483647,2,-5,40,3]}',
}
# One record of each lobby reader, by the first byte that picks it.
LOBBY = [
    (0, {"id": "r1", "name": "Friday", "hostId": "c1", "status": "lobby",
         "settings": {"mapType": "lakes", "mapSize": "small", "randomStarts": False, "startAge": 1,
                      "resources": "standard", "depletion": "off", "distribution": "even",
                      "rebellions": "off", "reveal": "normal", "pace": "auto",
                      "victory": {"conquest": True, "territory": True, "wonder": True, "capitalFall": False,
                                  "capitalSuddenDeath": False},
                      "maxPlayers": 4, "gameSpeed": 1},
         "slots": [{"index": 0, "kind": "human", "clientId": "c1", "name": "Ann", "nation": "greeks",
                    "color": "#ff0000", "team": 0, "ready": True},
                   {"index": 1, "kind": "ai", "name": "Bo", "nation": "italians", "color": "#00ff00",
                    "team": 1, "ready": True, "ai": "hard"}]}),
    (1, [{"id": "r1", "name": "Friday", "status": "lobby", "mapType": "lakes", "mapSize": "small",
          "maxPlayers": 4, "slots": [{"name": "Ann", "kind": "human"}]}]),
    (2, {"name": "Ann", "nation": "greeks", "color": "#ff0000", "team": 1, "ready": True}),
    (3, {"mapType": "world", "mapSize": "huge", "startAge": 3, "pace": "epic", "maxPlayers": 8,
         "victory": {"conquest": True, "territory": False, "wonder": True, "capitalFall": True,
                     "capitalSuddenDeath": False}}),
    (4, {"from": "Ann", "text": "hi", "color": "#fff", "channel": "whisper",
         "whisper": {"from": 0, "to": 1, "toName": "Bo"}}),
    (5, {"from": 0, "to": 1, "toName": "Bo"}),
]
USER_SETTINGS = [
    {"playerName": "Ann", "nation": "greeks", "edgeScroll": False},
    {},
]


def match_files(cv, name, args, tmp):
    """Runs a match writing its start messages and snapshots; (starts, snapshots by viewer)."""
    out = os.path.join(tmp, name)
    subprocess.run([cv, "match", *args, "--snapshot-dir", out], check=True, stdout=subprocess.DEVNULL,
                   cwd=ROOT)
    starts, snaps = [], {}
    for f in sorted(os.listdir(out)):
        data = open(os.path.join(out, f), "rb").read()
        if f.startswith("start-"):
            starts.append(data)
        elif f.startswith("snap-"):
            viewer, tick = f[len("snap-") : -len(".json")].split("-")
            snaps.setdefault(int(viewer), []).append((float(tick), data))
    for v in snaps:
        snaps[v].sort()
    return starts, snaps


def pick_snapshots(snaps):
    """Of one viewer's snapshots: the first (full) one, and the change-only
    ones that carry the most of territory, roads, cleared tiles and nodes."""
    import json

    chosen = {"full": snaps[0][1]}
    for key in ("terr", "roads", "cleared", "nodes", "nodesGone", "ev", "dip", "op"):
        best = None
        for _, data in snaps[1:]:
            if key.encode() in data and (best is None or len(data) > len(best)):
                best = data
        if best is not None:
            chosen["with_" + key] = best
    chosen["last"] = snaps[-1][1]
    json.loads(chosen["full"])  # a snapshot is one JSON object
    return chosen


def skirmish_file(cv, settings_path, tmp):
    import json

    state = os.path.join(tmp, "skirmish.state")
    subprocess.run([cv, "match", "--settings", settings_path, "--ticks", "50", "--save", state], check=True,
                   stdout=subprocess.DEVNULL, cwd=ROOT)
    header = json.dumps({"v": 2, "you": 0, "speed": 1, "tick": 50,
                         "settings": json.load(open(os.path.join(ROOT, settings_path)))},
                        separators=(",", ":")).encode()
    return b"CVSKIRM\x1a" + struct.pack("<I", len(header)) + header + open(state, "rb").read()


def cmd_client(a):
    import json

    d = lambda target: os.path.join(a.dir, target)
    with tempfile.TemporaryDirectory() as tmp:
        for name, args in CLIENT_MATCHES:
            starts, snaps = match_files(a.cv, name, args, tmp)
            for i, start in enumerate(starts):
                write(os.path.join(d("server_msg"), f"{name}_start_{i}.json"), start)
                init = json.dumps(json.loads(start)["init"], separators=(",", ":")).encode()
                write(os.path.join(d("game_init"), f"{name}_init_{i}"), b"\x00" + init)
            for viewer, list_ in snaps.items():
                for what, data in pick_snapshots(list_).items():
                    write(os.path.join(d("client_apply"), f"{name}_{viewer}_{what}.json"), data)
                    frame = b'{"t":"snap","s":' + data + b"}"
                    write(os.path.join(d("server_msg"), f"{name}_{viewer}_{what}.json"), frame)
        for name, data in HOSTILE_TERRITORY.items():
            write(os.path.join(d("client_apply"), name + ".json"), data)
            write(os.path.join(d("server_msg"), name + ".json"), b'{"t":"snap","s":' + data + b"}")
        for pick, record in LOBBY:
            write(os.path.join(d("lobby"), f"reader_{pick}"), bytes([pick]) + json.dumps(record).encode())
        examples = sorted(f for f in os.listdir(os.path.join(ROOT, "examples")) if f.endswith(".json"))
        for f in examples:
            text = open(os.path.join(ROOT, "examples", f), "rb").read()
            value = json.loads(text)
            if isinstance(value, dict) and "mapType" in value:
                write(os.path.join(d("settings"), f), text)
                if "scenario" in value:
                    write(os.path.join(d("scenario"), f), json.dumps(value["scenario"]).encode())
            elif isinstance(value, list):
                for i, entry in enumerate(value[:20]):
                    write(os.path.join(d("command"), f"{f[:-5]}_{i}.json"), json.dumps(entry["command"]).encode())
        for s in SCENARIOS:
            write(os.path.join(d("settings"), os.path.basename(s)), open(os.path.join(ROOT, s), "rb").read())
            write(os.path.join(d("scenario"), os.path.basename(s)),
                  json.dumps(json.load(open(os.path.join(ROOT, s)))["scenario"]).encode())
        for i, value in enumerate(USER_SETTINGS):
            write(os.path.join(d("user_settings"), f"settings_{i}.json"), json.dumps(value).encode())
        write(os.path.join(d("skirmish_save"), "match"), skirmish_file(a.cv, "examples/match.json", tmp))
        write(os.path.join(d("skirmish_save"), "rising"), skirmish_file(a.cv, "examples/rising.json", tmp))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("state")
    s.add_argument("dir")
    s.add_argument("--cv", default=os.path.join(ROOT, "build/tools/cv"))
    m = sub.add_parser("mutate")
    m.add_argument("src")
    m.add_argument("dst")
    m.add_argument("n", type=int)
    m.add_argument("--seed", type=int, default=1)
    sp = sub.add_parser("spatial")
    sp.add_argument("dir")
    sp.add_argument("--cv", default=os.path.join(ROOT, "build/tools/cv"))
    c = sub.add_parser("client")
    c.add_argument("dir")
    c.add_argument("--cv", default=os.path.join(ROOT, "build/tools/cv"))
    a = p.parse_args()
    {"state": cmd_state, "mutate": cmd_mutate, "spatial": cmd_spatial, "client": cmd_client}[a.cmd](a)


if __name__ == "__main__":
    sys.exit(main())
