#!/usr/bin/env python3
"""Draws the sign-in screens' three Lottie animations into assets/lottie/: newmail.json (an
envelope that bobs while its badge pulses), password.json (a padlock whose shackle lifts) and
register.json (a profile card whose name and tag lines type themselves out beside a sparkle; not a
round avatar, which would read as a second avatar picker above the real one). Run by hand; the
output is committed."""

import json
import os

FPS, FRAMES, SIZE = 30, 90, 180
VIOLET = [0.486, 0.361, 1.0, 1]
DEEP = [0.357, 0.231, 0.91, 1]
WHITE = [1, 1, 1, 1]
GREEN = [0.204, 0.78, 0.349, 1]
EASE = {"i": {"x": [0.45], "y": [1]}, "o": {"x": [0.55], "y": [0]}}


def still(value):
    return {"a": 0, "k": value}


def moving(keys):
    """keys: [(frame, value)]; eased between, holding the last value."""
    out = []
    for n, (t, v) in enumerate(keys):
        key = {"t": t, "s": v if isinstance(v, list) else [v]}
        if n < len(keys) - 1:
            key.update(EASE)
        out.append(key)
    return {"a": 1, "k": out}


def transform(p=(0, 0), s=(100, 100), o=100):
    return {"ty": "tr", "p": still(list(p)), "a": still([0, 0]), "s": still(list(s)), "r": still(0), "o": still(o)}


def rect(w, h, r, fill=None, stroke=None, width=5, at=(0, 0)):
    items = [{"ty": "rc", "d": 1, "s": still([w, h]), "p": still(list(at)), "r": still(r)}]
    return group(items, fill, stroke, width)


def ellipse(d, fill=None, stroke=None, width=5, at=(0, 0)):
    items = [{"ty": "el", "d": 1, "s": still([d, d]), "p": still(list(at))}]
    return group(items, fill, stroke, width)


def path(points, closed=False, fill=None, stroke=None, width=5):
    zero = [[0, 0] for _ in points]
    items = [{"ty": "sh", "ks": still({"i": zero, "o": zero, "v": [list(p) for p in points], "c": closed})}]
    return group(items, fill, stroke, width)


def group(items, fill, stroke, width):
    items = list(items)
    if fill:
        items.append({"ty": "fl", "c": still(fill), "o": still(100), "r": 1})
    if stroke:
        items.append({"ty": "st", "c": still(stroke), "o": still(100), "w": still(width), "lc": 2, "lj": 2})
    items.append(transform())
    return {"ty": "gr", "it": items}


def layer(index, name, shapes, position, scale=None, opacity=None):
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ao": 0, "ip": 0, "op": FRAMES, "st": 0, "bm": 0,
        "ks": {
            "o": opacity or still(100),
            "r": still(0),
            "p": position,
            "a": still([0, 0, 0]),
            "s": scale or still([100, 100, 100]),
        },
        "shapes": shapes,
    }


def glow(index):
    return layer(index, "glow", [ellipse(120, fill=[0.486, 0.361, 1.0, 1])], still([90, 90, 0]),
                 scale=moving([(0, [92, 92, 100]), (45, [104, 104, 100]), (90, [92, 92, 100])]),
                 opacity=moving([(0, 14), (45, 24), (90, 14)]))


def bob(y):
    return moving([(0, [90, y, 0]), (45, [90, y - 7, 0]), (90, [90, y, 0])])


def pulse():
    return moving([(0, [100, 100, 100]), (20, [118, 118, 100]), (40, [100, 100, 100]), (90, [100, 100, 100])])


def animation(name, layers):
    return {"v": "5.7.4", "fr": FPS, "ip": 0, "op": FRAMES, "w": SIZE, "h": SIZE, "nm": name, "ddd": 0, "assets": [],
            "layers": layers}


def newmail():
    envelope = [path([(-44, -26), (0, 6), (44, -26)], stroke=WHITE, width=5),
                rect(96, 68, 12, fill=VIOLET, stroke=DEEP, width=3)]
    badge = [ellipse(26, fill=GREEN, stroke=WHITE, width=3)]
    return animation("newmail", [layer(1, "badge", badge, moving([(0, [132, 62, 0]), (45, [132, 55, 0]), (90, [132, 62, 0])]),
                                       scale=pulse()),
                                 layer(2, "envelope", envelope, bob(96)), glow(3)])


def password():
    shackle = [path([(-20, 0), (-20, -18), (-14, -30), (0, -35), (14, -30), (20, -18), (20, 0)], stroke=WHITE, width=8)]
    body = [ellipse(12, fill=DEEP, at=(0, -4)), rect(18 * 4, 58, 14, fill=VIOLET, stroke=DEEP, width=3)]
    lift = moving([(0, [90, 84, 0]), (30, [90, 74, 0]), (60, [90, 84, 0]), (90, [90, 84, 0])])
    return animation("password", [layer(1, "body", body, still([90, 108, 0])), layer(2, "shackle", shackle, lift), glow(3)])


def typed_line(x0, x1, y, width, alpha, start=None):
    """A text line of the card, growing from its left end; whole on the first frame (the still
    picture under reduced motion), wiped near the loop's end and typed out again from `start`."""
    zero = [[0, 0], [0, 0]]
    items = [{"ty": "sh", "ks": still({"i": zero, "o": zero, "v": [[x0, y], [x1, y]], "c": False})},
             {"ty": "st", "c": still(WHITE), "o": still(alpha), "w": still(width), "lc": 2, "lj": 2}]
    grow = still([100, 100]) if start is None else moving(
        [(0, [100, 100]), (58, [100, 100]), (64, [0, 100]), (start, [0, 100]), (start + 14, [100, 100]),
         (90, [100, 100])])
    items.append({"ty": "tr", "p": still([x0, y]), "a": still([x0, y]), "s": grow, "r": still(0), "o": still(100)})
    return {"ty": "gr", "it": items}


def register():
    card = [typed_line(-40, -16, -22, 5, 55), typed_line(-40, 16, 0, 7, 95, start=66),
            typed_line(-40, -2, 16, 7, 70, start=72), rect(112, 78, 14, fill=VIOLET, stroke=DEEP, width=3)]
    sparkle = [path([(0, -13), (3, -3), (13, 0), (3, 3), (0, 13), (-3, 3), (-13, 0), (-3, -3)], closed=True,
                    fill=GREEN)]
    twinkle = moving([(0, [100, 100, 100]), (22, [125, 125, 100]), (45, [100, 100, 100]), (90, [100, 100, 100])])
    return animation("register", [layer(1, "sparkle", sparkle, moving([(0, [142, 58, 0]), (45, [142, 52, 0]),
                                                                      (90, [142, 58, 0])]), scale=twinkle),
                                  layer(2, "card", card, bob(96)), glow(3)])


def main():
    folder = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "lottie")
    os.makedirs(folder, exist_ok=True)
    for name, make in (("newmail", newmail), ("password", password), ("register", register)):
        with open(os.path.join(folder, name + ".json"), "w", encoding="utf-8") as out:
            json.dump(make(), out, separators=(",", ":"))
            out.write("\n")


if __name__ == "__main__":
    main()
