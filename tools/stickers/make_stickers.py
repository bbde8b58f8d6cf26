#!/usr/bin/env python3
"""Writes the 36 built-in Lottie stickers into assets/stickers/.

Each sticker is a small original vector animation: a round face with its own eyes, mouth and
motif (hearts, stars, drops, a cloud, a coin, ...), moving by a bounce, a wobble or a pulse.
Run from the repository root: python3 tools/stickers/make_stickers.py
The output is committed; rerun after changing this script.
"""
import json
import math
import os

W = H = 512
FRAMES = 60
OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "stickers")

YELLOW = (1.0, 0.80, 0.24)
ORANGE = (1.0, 0.62, 0.20)
PINK = (1.0, 0.36, 0.55)
RED = (0.93, 0.22, 0.30)
BLUE = (0.36, 0.62, 1.0)
GREEN = (0.30, 0.78, 0.45)
PURPLE = (0.62, 0.42, 1.0)
BROWN = (0.35, 0.22, 0.12)
WHITE = (1.0, 1.0, 1.0)
DARK = (0.22, 0.14, 0.08)
GREY = (0.85, 0.87, 0.92)
GOLD = (1.0, 0.76, 0.10)


def static(value):
    return {"a": 0, "k": value}


def animated(keys):
    """keys: list of (frame, value list); eased in and out. Every keyframe but the last also
    names its end value, which older players need for values of more than one dimension."""
    out = []
    for n, (frame, value) in enumerate(keys):
        key = {"t": frame, "s": value}
        if n + 1 < len(keys):
            key["e"] = keys[n + 1][1]
            key["i"] = {"x": [0.45], "y": [1.0]}
            key["o"] = {"x": [0.55], "y": [0.0]}
        out.append(key)
    return {"a": 1, "k": out}


def fill(color, opacity=100):
    return {"ty": "fl", "c": static(list(color) + [1]), "o": static(opacity), "r": 1}


def stroke(color, width):
    return {"ty": "st", "c": static(list(color) + [1]), "o": static(100), "w": static(width),
            "lc": 2, "lj": 2}


def transform(pos=(0, 0), scale=(100, 100), rot=0, opacity=100):
    return {"ty": "tr", "p": pos if isinstance(pos, dict) else static(list(pos)),
            "a": static([0, 0]), "s": scale if isinstance(scale, dict) else static(list(scale)),
            "r": rot if isinstance(rot, dict) else static(rot), "o": static(opacity),
            "sk": static(0), "sa": static(0)}


def group(items, **tr):
    return {"ty": "gr", "it": items + [transform(**tr)]}


def ellipse(cx, cy, w, h):
    return {"ty": "el", "p": static([cx, cy]), "s": static([w, h]), "d": 1}


def rect(cx, cy, w, h, r=0):
    return {"ty": "rc", "p": static([cx, cy]), "s": static([w, h]), "r": static(r), "d": 1}


def path(points, closed, ins=None, outs=None):
    n = len(points)
    return {"ty": "sh", "ks": static({"v": [list(p) for p in points],
                                      "i": [list(p) for p in (ins or [(0, 0)] * n)],
                                      "o": [list(p) for p in (outs or [(0, 0)] * n)],
                                      "c": closed})}


def star_path(cx, cy, r_out, r_in, points=5):
    pts = []
    for k in range(points * 2):
        r = r_out if k % 2 == 0 else r_in
        a = math.pi * k / points - math.pi / 2
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return path(pts, True)


def heart_path(cx, cy, s):
    # Two lobes and a point, as cubic Bezier vertices with tangents.
    v = [(cx, cy - 0.25 * s), (cx + 0.5 * s, cy - 0.3 * s), (cx, cy + 0.55 * s), (cx - 0.5 * s, cy - 0.3 * s)]
    i = [(-0.05 * s, -0.35 * s), (0, -0.35 * s), (0.35 * s, -0.2 * s), (0, 0.3 * s)]
    o = [(0.05 * s, -0.35 * s), (0, 0.3 * s), (-0.35 * s, -0.2 * s), (0, -0.35 * s)]
    return path(v, True, i, o)


def arc_path(x0, x1, y, depth):
    """An open curve from (x0, y) to (x1, y) bending by `depth` (positive = smile)."""
    mid = (x0 + x1) / 2
    return path([(x0, y), (mid, y + depth), (x1, y)], False,
                [(0, 0), (-(x1 - x0) * 0.3, 0), (0, 0)], [(0, 0), ((x1 - x0) * 0.3, 0), (0, 0)])


def layer(index, name, shapes, ks):
    return {"ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ks": ks, "ao": 0,
            "shapes": shapes, "ip": 0, "op": FRAMES, "st": 0, "bm": 0}


def layer_ks(pos=(256, 256), scale=(100, 100), rot=0):
    def wrap(v):
        return v if isinstance(v, dict) else static(list(v) if isinstance(v, tuple) else v)
    return {"o": static(100), "r": wrap(rot), "p": wrap(pos), "a": static([0, 0, 0]),
            "s": wrap(scale)}


# Motions: how the whole face moves.
def motion(kind):
    if kind == "bounce":
        return layer_ks(pos=animated([(0, [256, 270, 0]), (15, [256, 236, 0]), (30, [256, 270, 0]),
                                      (45, [256, 246, 0]), (60, [256, 270, 0])]))
    if kind == "wobble":
        return layer_ks(rot=animated([(0, [0]), (15, [-9]), (30, [0]), (45, [9]), (60, [0])]))
    if kind == "pulse":
        return layer_ks(scale=animated([(0, [100, 100, 100]), (20, [108, 108, 100]),
                                        (40, [96, 96, 100]), (60, [100, 100, 100])]))
    if kind == "spin":
        return layer_ks(rot=animated([(0, [0]), (60, [360])]))
    return layer_ks(pos=animated([(0, [246, 256, 0]), (30, [266, 256, 0]), (60, [246, 256, 0])]))


def eyes(kind):
    if kind == "dots":
        return [group([ellipse(-58, -40, 36, 48), fill(DARK)]), group([ellipse(58, -40, 36, 48), fill(DARK)])]
    if kind == "wide":
        return [group([ellipse(-60, -44, 62, 70), fill(WHITE)]), group([ellipse(60, -44, 62, 70), fill(WHITE)]),
                group([ellipse(-60, -40, 26, 30), fill(DARK)]), group([ellipse(60, -40, 26, 30), fill(DARK)])]
    if kind == "happy":
        return [group([arc_path(-86, -30, -36, -24), stroke(DARK, 14)]),
                group([arc_path(30, 86, -36, -24), stroke(DARK, 14)])]
    if kind == "closed":
        return [group([arc_path(-86, -30, -40, 18), stroke(DARK, 14)]),
                group([arc_path(30, 86, -40, 18), stroke(DARK, 14)])]
    if kind == "wink":
        return [group([ellipse(-58, -40, 36, 48), fill(DARK)]),
                group([arc_path(30, 86, -36, -22), stroke(DARK, 14)])]
    if kind == "squint":
        return [group([path([(-90, -66), (-40, -40), (-90, -14)], False), stroke(DARK, 14)]),
                group([path([(90, -66), (40, -40), (90, -14)], False), stroke(DARK, 14)])]
    if kind == "up":
        return [group([ellipse(-60, -44, 60, 60), fill(WHITE)]), group([ellipse(60, -44, 60, 60), fill(WHITE)]),
                group([ellipse(-60, -62, 24, 24), fill(DARK)]), group([ellipse(60, -62, 24, 24), fill(DARK)])]
    if kind == "side":
        return [group([ellipse(-58, -40, 40, 30), fill(DARK)]), group([ellipse(58, -40, 40, 30), fill(DARK)])]
    if kind == "stars":
        return [group([star_path(-60, -42, 38, 16), fill(GOLD)]), group([star_path(60, -42, 38, 16), fill(GOLD)])]
    if kind == "hearts":
        return [group([heart_path(-60, -44, 60), fill(RED)]), group([heart_path(60, -44, 60), fill(RED)])]
    if kind == "dollars":
        return [group([rect(-60, -40, 44, 44, 8), fill(GREEN)]), group([rect(60, -40, 44, 44, 8), fill(GREEN)])]
    return []


def mouth(kind):
    if kind == "smile":
        return [group([arc_path(-70, 70, 50, 46), stroke(DARK, 16)])]
    if kind == "grin":
        return [group([path([(-90, 40), (90, 40), (0, 120)], True,
                            [(0, 0), (0, 0), (70, 0)], [(0, 0), (0, 0), (-70, 0)]), fill(DARK)]),
                group([rect(0, 50, 150, 20, 6), fill(WHITE)])]
    if kind == "o":
        return [group([ellipse(0, 70, 60, 76), fill(DARK)])]
    if kind == "big_o":
        return [group([ellipse(0, 76, 90, 110), fill(DARK)])]
    if kind == "flat":
        return [group([path([(-60, 66), (60, 66)], False), stroke(DARK, 16)])]
    if kind == "frown":
        return [group([arc_path(-60, 60, 86, -36), stroke(DARK, 16)])]
    if kind == "smirk":
        return [group([path([(-50, 76), (10, 70), (64, 44)], False), stroke(DARK, 16)])]
    if kind == "tongue":
        return [group([arc_path(-70, 70, 44, 40), stroke(DARK, 16)]),
                group([ellipse(10, 92, 56, 64), fill(PINK)])]
    if kind == "kiss":
        return [group([path([(0, 44), (24, 62), (0, 80), (24, 98)], False), stroke(DARK, 14)])]
    if kind == "zip":
        return [group([path([(-70, 66), (70, 66)], False), stroke(DARK, 14)])] + \
               [group([path([(x, 54), (x, 78)], False), stroke(DARK, 8)]) for x in range(-56, 70, 22)]
    if kind == "wave":
        return [group([path([(-70, 70), (-35, 56), (0, 72), (35, 56), (70, 70)], False), stroke(DARK, 14)])]
    if kind == "mask":
        return [group([rect(0, 66, 200, 110, 40), fill(WHITE)]),
                group([path([(-100, 40), (-150, 0)], False), stroke(GREY, 10)]),
                group([path([(100, 40), (150, 0)], False), stroke(GREY, 10)])]
    if kind == "hand":
        return [group([ellipse(0, 80, 50, 80), fill(ORANGE)]), group([rect(0, 60, 20, 80, 10), fill(ORANGE)])]
    return []


def motif(kind):
    """Extra layers that move on their own; returns shapes and the layer transform."""
    if kind == "hearts":
        shapes = [group([heart_path(0, 0, 70), fill(RED)])]
        ks = layer_ks(pos=animated([(0, [400, 140, 0]), (60, [420, 60, 0])]),
                      scale=animated([(0, [60, 60, 100]), (30, [100, 100, 100]), (60, [60, 60, 100])]))
        return shapes, ks
    if kind == "heart":
        shapes = [group([heart_path(0, 0, 60), fill(RED)])]
        ks = layer_ks(pos=animated([(0, [390, 330, 0]), (60, [430, 250, 0])]),
                      scale=animated([(0, [40, 40, 100]), (40, [110, 110, 100]), (60, [80, 80, 100])]))
        return shapes, ks
    if kind == "stars":
        shapes = [group([star_path(0, 0, 34, 14), fill(GOLD)])]
        ks = layer_ks(pos=static([410, 110]), rot=animated([(0, [0]), (60, [144])]),
                      scale=animated([(0, [70, 70, 100]), (30, [110, 110, 100]), (60, [70, 70, 100])]))
        return shapes, ks
    if kind == "drops":
        shapes = [group([ellipse(0, 0, 30, 44), fill(BLUE)])]
        ks = layer_ks(pos=animated([(0, [150, 250, 0]), (60, [130, 420, 0])]))
        return shapes, ks
    if kind == "sweat":
        shapes = [group([ellipse(0, 0, 34, 50), fill(BLUE)])]
        ks = layer_ks(pos=animated([(0, [380, 130, 0]), (60, [380, 200, 0])]))
        return shapes, ks
    if kind == "cloud":
        shapes = [group([ellipse(-60, 0, 120, 90), ellipse(0, -20, 130, 110), ellipse(60, 0, 120, 90),
                         fill(GREY, 85)])]
        ks = layer_ks(pos=animated([(0, [230, 300, 0]), (30, [282, 300, 0]), (60, [230, 300, 0])]))
        return shapes, ks
    if kind == "coin":
        shapes = [group([ellipse(0, 0, 90, 90), fill(GOLD)]), group([ellipse(0, 0, 56, 56), stroke(ORANGE, 8)])]
        ks = layer_ks(pos=static([120, 120]),
                      scale=animated([(0, [100, 100, 100]), (15, [10, 100, 100]), (30, [100, 100, 100]),
                                      (45, [10, 100, 100]), (60, [100, 100, 100])]))
        return shapes, ks
    if kind == "zz":
        shapes = [group([path([(-20, -20), (20, -20), (-20, 20), (20, 20)], False), stroke(BLUE, 10)])]
        ks = layer_ks(pos=animated([(0, [390, 150, 0]), (60, [430, 80, 0])]),
                      scale=animated([(0, [50, 50, 100]), (60, [120, 120, 100])]))
        return shapes, ks
    if kind == "question":
        shapes = [group([arc_path(-24, 24, -30, -40), stroke(PURPLE, 12)]),
                  group([ellipse(0, 30, 14, 14), fill(PURPLE)])]
        ks = layer_ks(pos=static([410, 120]), rot=animated([(0, [-12]), (30, [12]), (60, [-12])]))
        return shapes, ks
    if kind == "spark":
        shapes = [group([star_path(0, 0, 40, 10, 4), fill(WHITE)])]
        ks = layer_ks(pos=static([400, 120]), rot=animated([(0, [0]), (60, [90])]),
                      scale=animated([(0, [40, 40, 100]), (30, [110, 110, 100]), (60, [40, 40, 100])]))
        return shapes, ks
    if kind == "ring":
        shapes = [group([ellipse(0, 0, 470, 470), stroke(PURPLE, 8)])]
        ks = layer_ks(scale=animated([(0, [90, 90, 100]), (30, [104, 104, 100]), (60, [90, 90, 100])]))
        return shapes, ks
    return None


def face_layer(color, eye, mouth_kind, extra=()):
    shapes = list(extra) + mouth(mouth_kind) + eyes(eye) + [group([ellipse(0, 0, 340, 340), fill(color)])]
    return shapes


def hand_layer(color, direction):
    """A simple mitten: a rounded palm with a raised thumb, pointing up (1) or down (-1)."""
    palm = group([rect(0, 30 * direction, 220, 200, 70), fill(color)])
    thumb = group([rect(-40, -110 * direction, 70, 150, 35), fill(color)])
    cuff = group([rect(0, 160 * direction, 200, 60, 20), fill(BLUE)])
    lines = [group([path([(20, y * direction), (100, y * direction)], False), stroke(ORANGE, 10)])
             for y in (-10, 40, 90)]
    return lines + [thumb, palm, cuff]


# name: (face colour, eyes, mouth, motion, motif)
STICKERS = [
    ("astonished", YELLOW, "wide", "big_o", "pulse", "spark"),
    ("clap", YELLOW, None, None, "pulse", "spark"),
    ("cowboy", YELLOW, "dots", "smile", "wobble", None),
    ("kiss", YELLOW, "closed", "kiss", "bounce", "heart"),
    ("holding_tears", YELLOW, "wide", "frown", "wobble", "drops"),
    ("in_clouds", YELLOW, "closed", "flat", "sway", "cloud"),
    ("mask", YELLOW, "closed", "mask", "bounce", None),
    ("eye_roll", YELLOW, "up", "flat", "wobble", None),
    ("joy", YELLOW, "happy", "grin", "bounce", "drops"),
    ("tongue", YELLOW, "dots", "tongue", "bounce", None),
    ("no_mouth", YELLOW, "dots", None, "sway", None),
    ("frown", YELLOW, "dots", "frown", "sway", None),
    ("grin", YELLOW, "happy", "grin", "pulse", None),
    ("lying", YELLOW, "side", "flat", "sway", "question"),
    ("money", YELLOW, "dollars", "grin", "bounce", "coin"),
    ("muscle", ORANGE, None, None, "pulse", "spark"),
    ("neutral", YELLOW, "dots", "flat", "pulse", None),
    ("peeking", YELLOW, "wide", "o", "sway", None),
    ("salute", YELLOW, "dots", "smile", "wobble", "stars"),
    ("shocked", BLUE, "wide", "big_o", "pulse", "ring"),
    ("shush", YELLOW, "side", "hand", "sway", None),
    ("sleepy", YELLOW, "closed", "o", "sway", "zz"),
    ("slight_smile", YELLOW, "dots", "smile", "bounce", None),
    ("hearts", YELLOW, "happy", "smile", "bounce", "hearts"),
    ("smirk", YELLOW, "side", "smirk", "wobble", None),
    ("squint_tongue", YELLOW, "squint", "tongue", "bounce", None),
    ("star_struck", YELLOW, "stars", "grin", "pulse", "stars"),
    ("sweat_smile", YELLOW, "happy", "grin", "bounce", "sweat"),
    ("thinking", YELLOW, "side", "smirk", "wobble", "question"),
    ("thumbs_down", None, None, None, "wobble", None),
    ("thumbs_up", None, None, None, "bounce", "spark"),
    ("upside_down", YELLOW, "dots", "smile", "spin", None),
    ("wink", YELLOW, "wink", "smile", "bounce", None),
    ("wink_tongue", YELLOW, "wink", "tongue", "wobble", None),
    ("zany", PURPLE, "wide", "tongue", "wobble", "spark"),
    ("zipper", YELLOW, "dots", "zip", "sway", None),
]


def build(name, color, eye, mouth_kind, move, extra):
    layers = []
    motif_layer = motif(extra) if extra else None
    if motif_layer:
        shapes, ks = motif_layer
        layers.append(layer(1, "motif", shapes, ks))
    if name in ("thumbs_up", "thumbs_down"):
        shapes = hand_layer(ORANGE, 1 if name == "thumbs_up" else -1)
    elif name == "clap":
        shapes = [group([rect(-70, 0, 120, 220, 60), fill(ORANGE)], rot=-14),
                  group([rect(70, 0, 120, 220, 60), fill(YELLOW)], rot=14)]
    elif name == "muscle":
        shapes = [group([ellipse(40, -70, 170, 150), fill(color)]),
                  group([rect(-40, 60, 120, 240, 60), fill(color)], rot=-30),
                  group([arc_path(-10, 90, -60, -30), stroke(ORANGE, 10)])]
    else:
        accessories = []
        if name == "cowboy":
            accessories = [group([rect(0, -170, 340, 40, 20), fill(BROWN)]),
                           group([rect(0, -215, 190, 110, 40), fill(BROWN)])]
        shapes = accessories + face_layer(color, eye, mouth_kind)
    layers.append(layer(len(layers) + 1, "body", shapes, motion(move)))
    return {"v": "5.7.4", "fr": 30, "ip": 0, "op": FRAMES, "w": W, "h": H, "nm": name, "ddd": 0,
            "assets": [], "layers": layers}


def main():
    os.makedirs(OUT, exist_ok=True)
    for row in STICKERS:
        doc = build(*row)
        with open(os.path.join(OUT, row[0] + ".json"), "w", encoding="utf-8") as f:
            json.dump(doc, f, separators=(",", ":"))
            f.write("\n")
    print("wrote", len(STICKERS), "stickers to", os.path.normpath(OUT))


if __name__ == "__main__":
    main()
