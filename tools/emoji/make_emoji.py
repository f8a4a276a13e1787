#!/usr/bin/env python3
"""Draws the app's emoji pictures and writes the three emoji tables.

Everything here is our own drawing: each face is put together from a few
simple parts (face colour, eyes, mouth, extras) on a 64 x 64 grid, so every
picture stays crisp at any size and no two pictures are alike.

Writes into resources/bundle/:
  EmotionImage.plist  text code ("[#微笑]") -> image code ("[1]"), in the
                      order the chat emoji panel shows them
  webEmoji.plist      web name -> image code, every image code once
  emojitable.plist    face code ("[001]") -> the emoji character the face
                      keyboard types
  images/[1].svg ... images/[66].svg      chat and festival emoji
  images/[001].svg ... images/[085].svg   face keyboard faces
  and the pictures of the face keyboard and the emoji panel's tabs.

Run it from anywhere: python3 tools/emoji/make_emoji.py
"""

import os
import plistlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUNDLE = os.path.join(ROOT, "resources", "bundle")
IMAGES = os.path.join(BUNDLE, "images")

INK = "#5b3a12"  # eyes, mouths and outlines on a face

SKINS = {
    "yellow": ("#ffe27a", "#ffc531", "#e3a21a"),
    "red": ("#ff9a7a", "#f2553a", "#c7371f"),
    "green": ("#cfe88a", "#9bcc4f", "#6f9a2c"),
    "blue": ("#bfe6ff", "#74c2f2", "#3f8fc4"),
    "pale": ("#ffe9a8", "#ffd45c", "#e3a21a"),
}


def svg(size, body, defs=""):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" viewBox="0 0 64 64">\n'
        + (f"<defs>{defs}</defs>\n" if defs else "")
        + body
        + "</svg>\n"
    )


def gradient(gid, top, bottom):
    return (
        f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
        f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>'
    )


def stroke(d, width=3.2, colour=INK, fill="none"):
    return (
        f'<path d="{d}" fill="{fill}" stroke="{colour}" stroke-width="{width}" '
        f'stroke-linecap="round" stroke-linejoin="round"/>\n'
    )


def fill(d, colour):
    return f'<path d="{d}" fill="{colour}"/>\n'


def circle(x, y, r, colour, line=None, width=2):
    extra = f' stroke="{line}" stroke-width="{width}"' if line else ""
    return f'<circle cx="{x}" cy="{y}" r="{r}" fill="{colour}"{extra}/>\n'


def ellipse(x, y, rx, ry, colour):
    return f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" fill="{colour}"/>\n'


def heart(x, y, s, colour="#f0445a"):
    """A heart centred near (x, y), s wide."""
    h = s / 2
    return fill(
        f"M{x} {y + h * 0.9} C{x - h * 1.6} {y - h * 0.1} {x - h * 0.7} {y - h * 1.3} {x} {y - h * 0.45} "
        f"C{x + h * 0.7} {y - h * 1.3} {x + h * 1.6} {y - h * 0.1} {x} {y + h * 0.9} Z",
        colour,
    )


def star(x, y, r, colour="#ffb400"):
    import math

    points = []
    for i in range(10):
        radius = r if i % 2 == 0 else r * 0.45
        angle = math.pi / 2 + i * math.pi / 5
        points.append(f"{x + radius * math.cos(angle):.1f} {y - radius * math.sin(angle):.1f}")
    return fill("M" + " L".join(points) + " Z", colour)


def drop(x, y, s, colour="#6cc4ff"):
    return fill(f"M{x} {y - s} C{x + s * 0.9} {y} {x + s * 0.7} {y + s * 0.8} {x} {y + s * 0.8} "
                f"C{x - s * 0.7} {y + s * 0.8} {x - s * 0.9} {y} {x} {y - s} Z", colour)


# ---- eyes (left eye centred at (23, 28), right at (41, 28)) ----

def eye_pair(draw):
    return draw(23, 28) + draw(41, 28)


def eyes_dot(): return eye_pair(lambda x, y: ellipse(x, y, 3.2, 4.2, INK))
def eyes_big(): return eye_pair(lambda x, y: ellipse(x, y, 4.6, 6.0, INK) + circle(x + 1.4, y - 2.2, 1.6, "#fff"))
def eyes_shiny():
    return eye_pair(lambda x, y: ellipse(x, y + 1, 6, 7, INK) + circle(x + 2, y - 1.5, 2.4, "#fff")
                    + circle(x - 2, y + 3, 1.2, "#fff"))
def eyes_happy(): return eye_pair(lambda x, y: stroke(f"M{x - 5} {y + 2} Q{x} {y - 5} {x + 5} {y + 2}"))
def eyes_closed(): return eye_pair(lambda x, y: stroke(f"M{x - 5} {y - 1} Q{x} {y + 5} {x + 5} {y - 1}"))
def eyes_line(): return eye_pair(lambda x, y: stroke(f"M{x - 5} {y} L{x + 5} {y}"))
def eyes_squeeze():
    return (stroke("M18 23 L27 28 L18 33") + stroke("M46 23 L37 28 L46 33"))
def eyes_wink(): return ellipse(23, 28, 3.2, 4.2, INK) + stroke("M36 29 Q41 23 46 29")
def eyes_heart(): return heart(23, 28, 13) + heart(41, 28, 13)
def eyes_star(): return star(23, 28, 7.5, "#ff8a00") + star(41, 28, 7.5, "#ff8a00")
def eyes_x(): return eye_pair(lambda x, y: stroke(f"M{x - 4} {y - 4} L{x + 4} {y + 4} M{x + 4} {y - 4} L{x - 4} {y + 4}"))
def eyes_up(): return eye_pair(lambda x, y: circle(x, y, 5.5, "#fff", INK, 1.6) + circle(x, y - 3, 2.4, INK))
def eyes_side(): return eye_pair(lambda x, y: stroke(f"M{x - 5} {y - 2} L{x + 5} {y - 2}", 2.4) + circle(x + 2.6, y + 0.5, 2.3, INK))
def eyes_half():
    return eye_pair(lambda x, y: stroke(f"M{x - 5} {y - 1} L{x + 5} {y - 1}", 2.6) + fill(f"M{x - 4} {y} L{x + 4} {y} Q{x} {y + 5} {x - 4} {y} Z", INK))
def eyes_zany(): return circle(23, 27, 6, "#fff", INK, 1.6) + circle(24, 28, 2.6, INK) + ellipse(41, 29, 2.6, 3.4, INK)
def eyes_dollar():
    return eye_pair(lambda x, y: stroke(f"M{x + 3} {y - 4} Q{x - 4} {y - 5} {x - 3} {y - 1} Q{x} {y + 1} {x + 3} {y + 1} "
                                        f"Q{x + 4} {y + 5} {x - 3} {y + 4} M{x} {y - 7} L{x} {y + 7}", 2.4, "#2f8f3a"))
def eyes_woozy(): return stroke("M18 29 Q23 24 28 29") + ellipse(41, 27, 2.6, 3.6, INK)
def eyes_cool():
    return (fill("M12 22 L52 22 L50 27 Q48 35 40 35 Q34 35 33 27 L31 27 Q30 35 24 35 Q16 35 14 27 Z", "#2d2d3a")
            + stroke("M17 25 L22 25", 1.6, "#8fa0c0"))
def eyes_glasses():
    return (circle(23, 28, 7.5, "none", INK, 2.4) + circle(41, 28, 7.5, "none", INK, 2.4) + stroke("M30.5 27 L33.5 27", 2.4)
            + circle(23, 28, 2.4, INK) + circle(41, 28, 2.4, INK))
def eyes_monocle(): return ellipse(23, 28, 3.2, 4.2, INK) + circle(41, 28, 7, "none", INK, 2.2) + circle(41, 28, 2.8, INK) + stroke("M47 33 L50 46", 1.4)


# ---- mouths (centre near (32, 44)) ----

def mouth_smile(): return stroke("M21 41 Q32 51 43 41")
def mouth_small_smile(): return stroke("M25 43 Q32 48 39 43")
def mouth_grin():
    return fill("M18 39 L46 39 Q45 53 32 53 Q19 53 18 39 Z", INK) + fill("M21 40 L43 40 L42 44 L22 44 Z", "#fff") \
        + fill("M25 50 Q32 46 39 50 Q36 52 32 52 Q28 52 25 50 Z", "#f2727f")
def mouth_laugh():
    return fill("M17 38 Q32 42 47 38 Q46 55 32 55 Q18 55 17 38 Z", INK) + fill("M24 51 Q32 45 40 51 Q37 54 32 54 Q27 54 24 51 Z", "#f2727f")
def mouth_teeth():
    return fill("M18 40 Q32 44 46 40 Q45 51 32 51 Q19 51 18 40 Z", "#fff") + stroke("M18 40 Q32 44 46 40 Q45 51 32 51 Q19 51 18 40 Z", 2.4) \
        + stroke("M19 45 Q32 48 45 45", 1.6)
def mouth_flat(): return stroke("M23 45 L41 45")
def mouth_frown(): return stroke("M22 48 Q32 39 42 48")
def mouth_small_frown(): return stroke("M26 47 Q32 43 38 47")
def mouth_o(): return ellipse(32, 46, 4.2, 5.2, INK)
def mouth_small_o(): return ellipse(32, 46, 2.6, 3.0, INK)
def mouth_big_o(): return ellipse(32, 47, 6.5, 8.5, INK)
def mouth_open_frown(): return fill("M22 50 Q32 38 42 50 Q32 47 22 50 Z", INK) + stroke("M22 50 Q32 38 42 50 Q32 47 22 50 Z", 2.4)
def mouth_square(): return fill("M20 41 L44 41 L41 52 L23 52 Z", INK) + fill("M22 41 L42 41 L41 44 L23 44 Z", "#fff")
def mouth_tongue():
    return stroke("M21 41 Q32 49 43 41") + fill("M27 45 L38 45 L38 50 Q38 56 32.5 56 Q27 56 27 50 Z", "#f2727f") \
        + stroke("M32.5 46 L32.5 51", 1.4, "#c94a5a")
def mouth_yum():
    return stroke("M21 41 Q32 50 43 41") + fill("M35 44 Q42 44 42 49 Q41 53 37 51 Q34 49 35 44 Z", "#f2727f")
def mouth_kiss(): return stroke("M30 40 Q36 42 31 45 Q37 47 30 50", 2.8)
def mouth_zip():
    return stroke("M20 45 L44 45", 2.6) + "".join(stroke(f"M{x} 42 L{x} 48", 1.6) for x in range(23, 43, 4))
def mouth_grimace():
    return fill("M18 40 L46 40 L46 50 L18 50 Z", "#fff") + stroke("M18 40 L46 40 L46 50 L18 50 Z", 2.4) \
        + stroke("M18 45 L46 45 M25 40 L25 50 M32 40 L32 50 M39 40 L39 50", 1.4)
def mouth_smirk(): return stroke("M25 46 Q35 47 42 40")
def mouth_tilt(): return stroke("M23 47 Q31 43 41 44")
def mouth_wave(): return stroke("M20 46 Q23 41 26 46 Q29 51 32 46 Q35 41 38 46 Q41 51 44 46", 2.6)
def mouth_zigzag(): return stroke("M20 47 L24 43 L28 47 L32 43 L36 47 L40 43 L44 47", 2.6)
def mouth_drool(): return ellipse(30, 46, 5, 4, INK) + drop(38, 51, 3.5)
def mouth_none(): return ""


# ---- extras ----

def blush(): return ellipse(15, 38, 5, 3, "#ff8a8a") + ellipse(49, 38, 5, 3, "#ff8a8a")
def sweat(): return drop(50, 16, 5)
def tears_both(): return drop(14, 37, 4.5) + drop(50, 37, 4.5)
def tear_one(): return drop(18, 39, 4)
def streams(): return fill("M17 31 L22 31 L22 58 L17 58 Z", "#6cc4ff") + fill("M42 31 L47 31 L47 58 L42 58 Z", "#6cc4ff")
def brows_worried(): return stroke("M16 20 L27 17", 2.6) + stroke("M48 20 L37 17", 2.6)
def brows_angry(): return stroke("M16 17 L28 22", 3) + stroke("M48 17 L36 22", 3)
def brows_raised(): return stroke("M17 20 Q23 16 28 19", 2.6) + stroke("M36 15 Q42 10 47 14", 2.6)
def brow_think(): return stroke("M36 17 Q42 13 47 17", 2.6) + stroke("M17 21 L27 21", 2.6)
def halo(): return '<ellipse cx="32" cy="5" rx="15" ry="4" fill="none" stroke="#ffd23a" stroke-width="3"/>\n'
def small_hearts(): return heart(9, 16, 10) + heart(55, 22, 9) + heart(52, 52, 8)
def kiss_heart(): return heart(50, 47, 11)
HAND, HAND_EDGE = "#ffb21e", "#b9770a"


def hand(x, y, rx, ry):
    return f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" fill="{HAND}" stroke="{HAND_EDGE}" stroke-width="1.8"/>\n'


def hands_hug():
    return hand(11, 47, 7, 6) + hand(53, 47, 7, 6) \
        + stroke("M7 46 Q11 43 15 46", 1.4, HAND_EDGE) + stroke("M49 46 Q53 43 57 46", 1.4, HAND_EDGE)
def hand_mouth(): return hand(31, 47, 12, 7.5) + stroke("M22 45 L40 45 M22 49 L40 49", 1.4, HAND_EDGE)
def finger_mouth(): return fill("M29 34 Q32 31 35 34 L35 58 L29 58 Z", HAND) + stroke("M29 58 L29 34 Q32 31 35 34 L35 58", 1.8, HAND_EDGE)
def hand_chin():
    return fill("M39 42 Q42 39 45 42 L45 52 L39 52 Z", HAND) + stroke("M39 52 L39 42 Q42 39 45 42 L45 52", 1.8, HAND_EDGE) + hand(37, 56, 10, 5.5)
def hands_scream(): return hand(8, 42, 6, 10) + hand(56, 42, 6, 10)
def hand_yawn(): return hand(40, 52, 8, 6)
def snot(): return circle(44, 41, 5, "#bfe6ff", "#6cc4ff", 1.2)
def zzz():
    return stroke("M46 6 L54 6 L46 14 L54 14", 2.2, "#5a7bd8") + stroke("M52 18 L57 18 L52 23 L57 23", 1.8, "#5a7bd8")
def mask():
    return fill("M14 36 Q32 32 50 36 L48 50 Q32 58 16 50 Z", "#ffffff") + stroke("M14 36 Q32 32 50 36 L48 50 Q32 58 16 50 Z", 1.6, "#9aa8b8") \
        + stroke("M14 38 L6 32 M50 38 L58 32", 1.6, "#9aa8b8") + stroke("M20 42 L44 42 M20 47 L44 47", 1.2, "#c9d3de")
def thermometer(): return fill("M30 44 L54 30 L56 34 L32 48 Z", "#ffffff") + stroke("M30 44 L54 30 L56 34 L32 48 Z", 1.2, "#9aa8b8") + circle(31, 46, 3.5, "#f0445a")
def bandage():
    return fill("M6 18 Q32 4 58 18 L56 25 Q32 12 8 25 Z", "#ffffff") + stroke("M6 18 Q32 4 58 18 L56 25 Q32 12 8 25 Z", 1.4, "#c9d3de") \
        + fill("M27 11 L37 11 L37 19 L27 19 Z", "#f7d6d6")
def vomit(): return fill("M24 44 L40 44 L46 62 L18 62 Z", "#8fcf4a")
def tissue(): return fill("M36 40 L58 34 L60 52 L40 56 Z", "#ffffff") + stroke("M36 40 L58 34 L60 52 L40 56 Z", 1.4, "#9aa8b8")
def heat(): return drop(10, 20, 4.5) + drop(54, 18, 4.5)
def frost():
    return stroke("M8 10 L16 18 M16 10 L8 18 M12 8 L12 20", 1.8, "#ffffff") + stroke("M48 52 L56 60 M56 52 L48 60 M52 50 L52 62", 1.8, "#ffffff")
def burst():
    return fill("M10 20 L18 6 L25 15 L32 2 L39 15 L46 6 L54 20 Z", "#ff8a00") + fill("M18 20 L24 12 L32 18 L40 12 L46 20 Z", "#ffd23a")
def cowboy_hat():
    return fill("M2 19 Q32 28 62 19 Q58 27 32 27 Q6 27 2 19 Z", "#a0642c") + fill("M17 20 Q18 3 32 6 Q46 3 47 20 Q32 23 17 20 Z", "#b87333") \
        + stroke("M17 17 Q32 21 47 17", 2, "#6b3f18")
def party():
    return fill("M20 12 L32 2 L40 13 Z", "#7a5cff") + circle(32, 3, 3, "#ffd23a") \
        + fill("M44 44 L60 36 L60 50 Z", "#37b4f0") + circle(8, 12, 2, "#f0445a") + circle(54, 10, 2, "#3fbf6b") + circle(12, 54, 2, "#ffb400")
def fear_top(): return fill("M10 22 Q14 4 32 4 Q50 4 54 22 Q32 15 10 22 Z", "#7aa7e6")
def puff(x, y, rx, ry):
    return f'<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" fill="#ffffff" stroke="#9aa8b8" stroke-width="1.4"/>\n'


def headband():
    return fill("M6 20 Q32 8 58 20 L57 27 Q32 15 7 27 Z", "#e8334a") + fill("M54 20 L63 14 L61 24 Z", "#e8334a") \
        + fill("M55 23 L62 30 L56 31 Z", "#c7253a")


def steam(): return puff(10, 50, 6, 4) + puff(5, 45, 4, 3) + puff(54, 50, 6, 4) + puff(59, 45, 4, 3)
def anger(): return stroke("M47 8 L51 12 M55 8 L51 12 M51 4 L51 12", 2.2, "#c7371f")


def face(skin="yellow", eyes=eyes_dot, mouth=mouth_smile, extras=(), rotate=0, under=(), gid="g"):
    top, bottom, edge = SKINS[skin]
    body = "".join(e() for e in under)
    body += f'<circle cx="32" cy="33" r="27" fill="url(#{gid})" stroke="{edge}" stroke-width="2"/>\n'
    body += ellipse(24, 17, 9, 4, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.35"')
    body += eyes() + mouth() + "".join(e() for e in extras)
    if rotate:
        body = f'<g transform="rotate({rotate} 32 33)">\n{body}</g>\n'
    return body, gradient(gid, top, bottom)


# The 85 faces of the face keyboard: the emoji each one types, and how it is drawn.
FACES = [
    ("\U0001F600", dict(eyes=eyes_dot, mouth=mouth_grin)),
    ("\U0001F603", dict(eyes=eyes_big, mouth=mouth_grin)),
    ("\U0001F604", dict(eyes=eyes_happy, mouth=mouth_grin)),
    ("\U0001F601", dict(eyes=eyes_happy, mouth=mouth_teeth)),
    ("\U0001F606", dict(eyes=eyes_squeeze, mouth=mouth_laugh)),
    ("\U0001F605", dict(eyes=eyes_happy, mouth=mouth_grin, extras=(sweat,))),
    ("\U0001F923", dict(eyes=eyes_squeeze, mouth=mouth_laugh, extras=(tears_both,), rotate=-25)),
    ("\U0001F602", dict(eyes=eyes_happy, mouth=mouth_laugh, extras=(tears_both,))),
    ("\U0001F642", dict(eyes=eyes_dot, mouth=mouth_small_smile)),
    ("\U0001F643", dict(eyes=eyes_dot, mouth=mouth_smile, rotate=180)),
    ("\U0001F609", dict(eyes=eyes_wink, mouth=mouth_smile)),
    ("\U0001F60A", dict(eyes=eyes_happy, mouth=mouth_smile, extras=(blush,))),
    ("\U0001F607", dict(eyes=eyes_happy, mouth=mouth_smile, extras=(halo,))),
    ("\U0001F970", dict(eyes=eyes_happy, mouth=mouth_smile, extras=(blush, small_hearts))),
    ("\U0001F60D", dict(eyes=eyes_heart, mouth=mouth_grin)),
    ("\U0001F929", dict(eyes=eyes_star, mouth=mouth_grin)),
    ("\U0001F618", dict(eyes=eyes_wink, mouth=mouth_kiss, extras=(kiss_heart,))),
    ("\U0001F617", dict(eyes=eyes_dot, mouth=mouth_kiss)),
    ("\U0001F61A", dict(eyes=eyes_closed, mouth=mouth_kiss, extras=(blush,))),
    ("\U0001F619", dict(eyes=eyes_happy, mouth=mouth_kiss)),
    ("\U0001F60B", dict(eyes=eyes_happy, mouth=mouth_yum)),
    ("\U0001F61B", dict(eyes=eyes_dot, mouth=mouth_tongue)),
    ("\U0001F61C", dict(eyes=eyes_wink, mouth=mouth_tongue)),
    ("\U0001F92A", dict(eyes=eyes_zany, mouth=mouth_tongue)),
    ("\U0001F61D", dict(eyes=eyes_squeeze, mouth=mouth_tongue)),
    ("\U0001F911", dict(eyes=eyes_dollar, mouth=mouth_tongue)),
    ("\U0001F917", dict(eyes=eyes_happy, mouth=mouth_smile, extras=(hands_hug,))),
    ("\U0001F92D", dict(eyes=eyes_happy, mouth=mouth_none, extras=(hand_mouth,))),
    ("\U0001F92B", dict(eyes=eyes_dot, mouth=mouth_small_o, extras=(finger_mouth,))),
    ("\U0001F914", dict(eyes=eyes_dot, mouth=mouth_tilt, extras=(brow_think, hand_chin))),
    ("\U0001F910", dict(eyes=eyes_dot, mouth=mouth_zip)),
    ("\U0001F928", dict(eyes=eyes_dot, mouth=mouth_flat, extras=(brows_raised,))),
    ("\U0001F610", dict(eyes=eyes_dot, mouth=mouth_flat)),
    ("\U0001F611", dict(eyes=eyes_line, mouth=mouth_flat)),
    ("\U0001F636", dict(eyes=eyes_dot, mouth=mouth_none)),
    ("\U0001F60F", dict(eyes=eyes_side, mouth=mouth_smirk)),
    ("\U0001F612", dict(eyes=eyes_half, mouth=mouth_small_frown)),
    ("\U0001F644", dict(eyes=eyes_up, mouth=mouth_flat)),
    ("\U0001F62C", dict(eyes=eyes_dot, mouth=mouth_grimace)),
    ("\U0001F60C", dict(eyes=eyes_closed, mouth=mouth_small_smile, extras=(blush,))),
    ("\U0001F614", dict(eyes=eyes_closed, mouth=mouth_small_frown, extras=(brows_worried,))),
    ("\U0001F62A", dict(eyes=eyes_closed, mouth=mouth_small_o, extras=(snot,))),
    ("\U0001F924", dict(eyes=eyes_closed, mouth=mouth_drool)),
    ("\U0001F634", dict(eyes=eyes_closed, mouth=mouth_o, extras=(zzz,))),
    ("\U0001F637", dict(eyes=eyes_dot, mouth=mouth_none, extras=(mask,))),
    ("\U0001F912", dict(eyes=eyes_half, mouth=mouth_none, extras=(thermometer,))),
    ("\U0001F915", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(bandage,))),
    ("\U0001F922", dict(skin="green", eyes=eyes_closed, mouth=mouth_wave)),
    ("\U0001F92E", dict(skin="green", eyes=eyes_squeeze, mouth=mouth_none, extras=(vomit,))),
    ("\U0001F927", dict(eyes=eyes_closed, mouth=mouth_small_o, extras=(tissue,))),
    ("\U0001F975", dict(skin="red", eyes=eyes_half, mouth=mouth_tongue, extras=(heat,))),
    ("\U0001F976", dict(skin="blue", eyes=eyes_dot, mouth=mouth_grimace, extras=(frost,))),
    ("\U0001F974", dict(eyes=eyes_woozy, mouth=mouth_wave, extras=(blush,))),
    ("\U0001F635", dict(eyes=eyes_x, mouth=mouth_o)),
    ("\U0001F92F", dict(eyes=eyes_big, mouth=mouth_big_o, extras=(burst,))),
    ("\U0001F920", dict(eyes=eyes_dot, mouth=mouth_grin, extras=(cowboy_hat,))),
    ("\U0001F973", dict(eyes=eyes_happy, mouth=mouth_smile, extras=(party,))),
    ("\U0001F60E", dict(eyes=eyes_cool, mouth=mouth_smile)),
    ("\U0001F913", dict(eyes=eyes_glasses, mouth=mouth_teeth)),
    ("\U0001F9D0", dict(eyes=eyes_monocle, mouth=mouth_flat)),
    ("\U0001F615", dict(eyes=eyes_dot, mouth=mouth_tilt)),
    ("\U0001F61F", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(brows_worried,))),
    ("\U0001F641", dict(eyes=eyes_dot, mouth=mouth_small_frown)),
    ("\U0001F62E", dict(eyes=eyes_dot, mouth=mouth_o)),
    ("\U0001F62F", dict(eyes=eyes_dot, mouth=mouth_small_o, extras=(brows_raised,))),
    ("\U0001F632", dict(eyes=eyes_big, mouth=mouth_big_o)),
    ("\U0001F633", dict(eyes=eyes_big, mouth=mouth_flat, extras=(blush,))),
    ("\U0001F97A", dict(eyes=eyes_shiny, mouth=mouth_small_frown, extras=(brows_worried,))),
    ("\U0001F626", dict(eyes=eyes_dot, mouth=mouth_open_frown)),
    ("\U0001F627", dict(eyes=eyes_dot, mouth=mouth_open_frown, extras=(brows_worried,))),
    ("\U0001F628", dict(eyes=eyes_big, mouth=mouth_open_frown, extras=(fear_top,))),
    ("\U0001F630", dict(eyes=eyes_dot, mouth=mouth_open_frown, extras=(fear_top, sweat))),
    ("\U0001F625", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(brows_worried, sweat))),
    ("\U0001F622", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(tear_one,))),
    ("\U0001F62D", dict(eyes=eyes_closed, mouth=mouth_laugh, extras=(streams,))),
    ("\U0001F631", dict(skin="pale", eyes=eyes_up, mouth=mouth_big_o, extras=(fear_top, hands_scream))),
    ("\U0001F616", dict(eyes=eyes_squeeze, mouth=mouth_zigzag)),
    ("\U0001F623", dict(eyes=eyes_squeeze, mouth=mouth_frown)),
    ("\U0001F61E", dict(eyes=eyes_closed, mouth=mouth_frown)),
    ("\U0001F613", dict(eyes=eyes_closed, mouth=mouth_frown, extras=(sweat,))),
    ("\U0001F629", dict(eyes=eyes_closed, mouth=mouth_open_frown, extras=(brows_worried,))),
    ("\U0001F62B", dict(eyes=eyes_squeeze, mouth=mouth_square)),
    ("\U0001F971", dict(eyes=eyes_closed, mouth=mouth_big_o, extras=(hand_yawn,))),
    ("\U0001F624", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(brows_angry, steam))),
    ("\U0001F621", dict(skin="red", eyes=eyes_dot, mouth=mouth_frown, extras=(brows_angry, anger))),
]


# ---- symbols of the chat emoji ----

def sym_thumb(colour="#ffc531"):
    return fill("M14 30 L24 30 L24 56 L14 56 Z", "#4a90d9") + \
        fill("M24 30 L34 12 Q40 8 40 16 L37 28 L52 28 Q58 29 56 36 L51 52 Q49 56 44 56 L24 56 Z", colour) + \
        stroke("M24 30 L34 12 Q40 8 40 16 L37 28 L52 28 Q58 29 56 36 L51 52 Q49 56 44 56 L24 56 Z", 2, "#c98a10")
def palm(angle):
    shape = "M26 58 Q14 50 16 34 L18 16 Q20 10 25 12 L27 26 L28 8 Q31 3 35 8 L35 26 L38 12 Q42 8 45 13 L42 36 Q40 52 34 58 Z"
    return (f'<g transform="rotate({angle} 30 40)">' + fill(shape, HAND) + stroke(shape, 1.8, HAND_EDGE) + "</g>\n")
def sym_clap():
    return palm(-18) + palm(14) + stroke("M6 14 L11 19 M4 26 L10 27 M14 4 L16 10 M58 14 L53 19 M60 26 L54 27", 2.4, "#ff8a00")
def sym_handshake():
    return fill("M4 26 L22 18 L42 24 L60 20 L60 40 L42 48 L20 46 L4 40 Z", "#ffc531") + stroke("M4 26 L22 18 L42 24 L60 20 L60 40 L42 48 L20 46 L4 40 Z", 2, "#c98a10") \
        + stroke("M22 32 L32 40 M28 28 L38 36 M34 26 L44 32", 2, "#c98a10")
def sym_victory():
    return fill("M20 6 L27 6 L31 30 L35 6 L42 6 L38 34 Q48 36 46 46 Q44 58 32 58 Q20 58 19 46 Z", "#ffc531") \
        + stroke("M20 6 L27 6 L31 30 L35 6 L42 6 L38 34 Q48 36 46 46 Q44 58 32 58 Q20 58 19 46 Z", 2, "#c98a10")
def sym_ok():
    return circle(26, 24, 9, "none", "#ffc531", 7) + fill("M32 28 L40 6 L47 8 L44 30 L54 12 L60 15 L52 44 Q46 58 30 56 Q20 54 22 40 Z", "#ffc531") \
        + stroke("M32 28 L40 6 L47 8 L44 30 L54 12 L60 15 L52 44 Q46 58 30 56 Q20 54 22 40", 2, "#c98a10")
def sym_fist():
    return fill("M12 18 L52 18 Q58 18 58 26 L58 46 Q58 56 48 56 L16 56 Q8 56 8 46 L8 24 Q8 18 12 18 Z", "#ffc531") \
        + stroke("M12 18 L52 18 Q58 18 58 26 L58 46 Q58 56 48 56 L16 56 Q8 56 8 46 L8 24 Q8 18 12 18 Z", 2, "#c98a10") \
        + stroke("M22 18 L22 32 M33 18 L33 32 M44 18 L44 32", 2, "#c98a10")
def sym_heart(): return heart(32, 34, 50) + ellipse(21, 22, 6, 4, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.5"')
def sym_broken_heart():
    return heart(32, 34, 50, "#b84a5a") + stroke("M32 18 L27 28 L36 36 L29 46 L32 54", 3, "#ffffff")
def sym_rose():
    return stroke("M32 34 L32 60", 3.5, "#3f9a3a") + ellipse(24, 48, 8, 4, "#4fb347") + circle(32, 22, 15, "#e8334a") \
        + stroke("M24 20 Q32 12 40 20 M26 26 Q32 32 38 26 M32 12 Q36 18 32 24", 2, "#b01c33")
def sym_wilted():
    return stroke("M32 60 L32 34 Q34 24 44 26", 3.5, "#8a8a4a") + circle(46, 32, 11, "#9a6a5a") \
        + fill("M40 44 L46 46 L42 52 Z", "#9a6a5a") + fill("M22 54 L28 52 L26 58 Z", "#9a6a5a")
def sym_gift():
    return fill("M8 24 L56 24 L56 34 L8 34 Z", "#f0445a") + fill("M12 34 L52 34 L52 58 L12 58 Z", "#f76b7e") \
        + fill("M28 24 L36 24 L36 58 L28 58 Z", "#ffd23a") + stroke("M32 24 Q18 6 18 18 Q20 24 32 24 Q44 24 46 18 Q46 6 32 24", 3, "#ffd23a")
def sym_cake():
    return fill("M10 36 L54 36 L54 58 L10 58 Z", "#f5d0a0") + fill("M10 36 L54 36 L54 44 Q48 48 43 44 Q38 48 32 44 Q26 48 21 44 Q16 48 10 44 Z", "#ff8aa8") \
        + fill("M29 20 L35 20 L35 36 L29 36 Z", "#7ac8ff") + drop(32, 13, 5, "#ffb400")
def sym_sun():
    rays = "".join(stroke(f"M{32 + 18 * c:.1f} {32 + 18 * s:.1f} L{32 + 28 * c:.1f} {32 + 28 * s:.1f}", 4, "#ff9f1a")
                   for c, s in [(1, 0), (0.707, 0.707), (0, 1), (-0.707, 0.707), (-1, 0), (-0.707, -0.707), (0, -1), (0.707, -0.707)])
    return rays + circle(32, 32, 14, "#ffc531", "#ff9f1a", 2)
def sym_moon(): return fill("M40 6 Q16 10 16 34 Q18 58 44 58 Q28 50 28 32 Q28 14 40 6 Z", "#ffd23a") + stroke("M40 6 Q16 10 16 34 Q18 58 44 58 Q28 50 28 32 Q28 14 40 6 Z", 2, "#e3a21a")
def sym_star(): return star(32, 34, 28, "#ffc531") + star(32, 34, 12, "#ffe27a")
def sym_coffee():
    return fill("M12 26 L46 26 L42 56 L16 56 Z", "#ffffff") + stroke("M12 26 L46 26 L42 56 L16 56 Z", 2.4, "#8a5a3a") \
        + circle(50, 38, 7, "none", "#8a5a3a", 3) + fill("M14 30 L44 30 L43 36 L15 36 Z", "#8a5a3a") \
        + stroke("M22 20 Q18 14 22 8 M32 20 Q28 14 32 8", 2, "#b0b0b0")
def sym_watermelon():
    return fill("M4 26 L60 26 Q58 58 32 58 Q6 58 4 26 Z", "#3fa34d") + fill("M8 26 L56 26 Q54 52 32 52 Q10 52 8 26 Z", "#f0445a") \
        + "".join(ellipse(x, y, 1.6, 2.4, "#2d2d2d") for x, y in [(20, 34), (32, 38), (44, 34), (26, 44), (38, 44)])
def sym_beer():
    return fill("M14 18 L44 18 L44 58 L14 58 Z", "#ffb400") + fill("M12 12 Q18 4 26 10 Q32 4 38 10 Q46 6 46 16 L46 22 L12 22 Z", "#ffffff") \
        + circle(50, 38, 8, "none", "#e3a21a", 4) + stroke("M22 30 L22 50 M30 30 L30 50 M38 30 L38 50", 2, "#ffd23a")
def sym_ball():
    return circle(32, 32, 26, "#ffffff", "#2d2d3a", 2.4) + fill("M32 22 L41 29 L38 40 L26 40 L23 29 Z", "#2d2d3a") \
        + stroke("M32 22 L32 8 M41 29 L54 24 M38 40 L46 52 M26 40 L18 52 M23 29 L10 24", 2, "#2d2d3a")
def sym_fire():
    return fill("M32 4 Q48 20 46 38 Q44 58 32 58 Q18 58 16 42 Q16 30 24 22 Q26 32 30 32 Q26 16 32 4 Z", "#ff6a1a") \
        + fill("M32 30 Q42 40 40 48 Q38 56 32 56 Q24 56 24 48 Q24 42 30 38 Z", "#ffd23a")
def sym_bulb():
    return circle(32, 26, 18, "#ffe27a", "#e3a21a", 2) + fill("M24 42 L40 42 L40 54 L24 54 Z", "#9aa8b8") \
        + stroke("M24 47 L40 47", 1.6, "#6a7888") + stroke("M28 34 L32 26 L36 34", 2, "#e3a21a")
def sym_wave():
    return fill("M18 58 L14 34 Q12 26 18 26 L20 34 L20 12 Q20 6 26 8 L28 30 L30 6 Q34 2 38 8 L36 30 L42 10 Q46 6 48 12 L44 36 L52 28 Q58 28 56 36 L42 52 Q36 58 26 58 Z", "#ffc531") \
        + stroke("M18 58 L14 34 Q12 26 18 26 L20 34 L20 12 Q20 6 26 8 L28 30 L30 6 Q34 2 38 8 L36 30 L42 10 Q46 6 48 12 L44 36 L52 28 Q58 28 56 36 L42 52 Q36 58 26 58 Z", 2, "#c98a10") \
        + stroke("M4 14 Q2 20 6 26 M10 6 Q6 10 8 16", 2, "#8fa0c0")
def sym_question(): return circle(32, 32, 26, "#7a5cff") + stroke("M23 24 Q24 14 32 14 Q41 14 41 23 Q41 29 33 32 L32 38", 6, "#ffffff") + circle(32, 48, 4, "#ffffff")


def symbol(draw):
    return draw(), ""


# The chat emoji: text code name, and how the picture is drawn. Entry i gets
# the image code "[i + 1]"; the panel shows the first 47 and its face tab
# uses picture 42, so entry 42 is a plain happy face.
CHAT = [
    ("微笑", dict(eyes=eyes_dot, mouth=mouth_small_smile)),
    ("大笑", dict(eyes=eyes_happy, mouth=mouth_laugh)),
    ("呲牙", dict(eyes=eyes_dot, mouth=mouth_teeth)),
    ("偷笑", dict(eyes=eyes_happy, mouth=mouth_none, extras=(hand_mouth, blush))),
    ("害羞", dict(eyes=eyes_closed, mouth=mouth_small_smile, extras=(blush,))),
    ("可爱", dict(eyes=eyes_shiny, mouth=mouth_small_smile, extras=(blush,))),
    ("调皮", dict(eyes=eyes_wink, mouth=mouth_tongue)),
    ("眨眼", dict(eyes=eyes_wink, mouth=mouth_smile)),
    ("色", dict(eyes=eyes_heart, mouth=mouth_smile)),
    ("亲亲", dict(eyes=eyes_closed, mouth=mouth_kiss, extras=(kiss_heart,))),
    ("得意", dict(eyes=eyes_side, mouth=mouth_smirk, extras=(brows_raised,))),
    ("酷", dict(eyes=eyes_cool, mouth=mouth_smirk)),
    ("流泪", dict(eyes=eyes_dot, mouth=mouth_small_frown, extras=(tear_one,))),
    ("大哭", dict(eyes=eyes_squeeze, mouth=mouth_laugh, extras=(streams,))),
    ("委屈", dict(eyes=eyes_shiny, mouth=mouth_wave, extras=(brows_worried,))),
    ("难过", dict(eyes=eyes_closed, mouth=mouth_frown, extras=(brows_worried,))),
    ("生气", dict(eyes=eyes_dot, mouth=mouth_frown, extras=(brows_angry,))),
    ("发怒", dict(skin="red", eyes=eyes_dot, mouth=mouth_square, extras=(brows_angry, anger))),
    ("惊讶", dict(eyes=eyes_big, mouth=mouth_o)),
    ("惊恐", dict(skin="pale", eyes=eyes_up, mouth=mouth_big_o, extras=(fear_top,))),
    ("疑问", symbol(sym_question)),
    ("晕", dict(eyes=eyes_x, mouth=mouth_wave)),
    ("困", dict(eyes=eyes_half, mouth=mouth_small_o, extras=(snot,))),
    ("睡觉", dict(eyes=eyes_closed, mouth=mouth_small_o, extras=(zzz,))),
    ("流汗", dict(eyes=eyes_line, mouth=mouth_flat, extras=(sweat,))),
    ("尴尬", dict(eyes=eyes_dot, mouth=mouth_grimace, extras=(blush, sweat))),
    ("抓狂", dict(eyes=eyes_squeeze, mouth=mouth_zigzag, extras=(burst,))),
    ("吐", dict(skin="green", eyes=eyes_squeeze, mouth=mouth_none, extras=(vomit,))),
    ("闭嘴", dict(eyes=eyes_dot, mouth=mouth_zip)),
    ("嘘", dict(eyes=eyes_side, mouth=mouth_small_o, extras=(finger_mouth,))),
    ("鄙视", dict(eyes=eyes_half, mouth=mouth_tilt, extras=(brows_raised,))),
    ("坏笑", dict(eyes=eyes_half, mouth=mouth_smirk)),
    ("再见", symbol(sym_wave)),
    ("思考", dict(eyes=eyes_up, mouth=mouth_flat, extras=(brow_think, hand_chin))),
    ("奋斗", dict(eyes=eyes_dot, mouth=mouth_teeth, extras=(brows_angry, headband))),
    ("鼓掌", symbol(sym_clap)),
    ("点赞", symbol(sym_thumb)),
    ("握手", symbol(sym_handshake)),
    ("胜利", symbol(sym_victory)),
    ("OK", symbol(sym_ok)),
    ("抱拳", symbol(sym_fist)),
    ("开心", dict(eyes=eyes_happy, mouth=mouth_grin, extras=(blush,))),
    ("爱心", symbol(sym_heart)),
    ("心碎", symbol(sym_broken_heart)),
    ("玫瑰", symbol(sym_rose)),
    ("凋谢", symbol(sym_wilted)),
    ("礼物", symbol(sym_gift)),
    ("蛋糕", symbol(sym_cake)),
    ("太阳", symbol(sym_sun)),
    ("月亮", symbol(sym_moon)),
    ("星星", symbol(sym_star)),
    ("咖啡", symbol(sym_coffee)),
    ("西瓜", symbol(sym_watermelon)),
    ("啤酒", symbol(sym_beer)),
    ("足球", symbol(sym_ball)),
    ("加油", symbol(sym_fire)),
]


# ---- festival emoji "[57]" to "[66]" (larger, shown 56 points wide) ----

def fest_lantern():
    return stroke("M32 2 L32 10", 2.4, "#c7371f") + fill("M24 8 L40 8 L40 12 L24 12 Z", "#ffb400") \
        + ellipse(32, 32, 22, 20, "#e8334a") + stroke("M22 16 Q16 32 22 48 M32 12 L32 52 M42 16 Q48 32 42 48", 1.8, "#b01c33") \
        + fill("M24 50 L40 50 L40 54 L24 54 Z", "#ffb400") + stroke("M28 54 L26 62 M32 54 L32 63 M36 54 L38 62", 2, "#ffb400")
def fest_balloons():
    return stroke("M20 34 Q24 48 32 62 M44 30 Q38 48 32 62 M32 36 L32 62", 1.4, "#8a8a8a") \
        + ellipse(20, 20, 12, 15, "#f0445a") + ellipse(44, 18, 12, 15, "#37b4f0") + ellipse(32, 28, 11, 14, "#ffc531") \
        + ellipse(16, 14, 3, 5, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.6"') \
        + ellipse(40, 12, 3, 5, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.6"')
def fest_cake():
    return fill("M8 34 L56 34 L56 60 L8 60 Z", "#f5d0a0") + fill("M8 34 L56 34 L56 42 Q50 46 44 42 Q38 46 32 42 Q26 46 20 42 Q14 46 8 42 Z", "#ffffff") \
        + fill("M8 50 L56 50 L56 54 L8 54 Z", "#ff8aa8") \
        + "".join(fill(f"M{x - 2} 20 L{x + 2} 20 L{x + 2} 34 L{x - 2} 34 Z", c) + drop(x, 14, 3.6, "#ffb400")
                  for x, c in [(20, "#7ac8ff"), (32, "#ff8aa8"), (44, "#8fcf4a")])
def fest_gift():
    return fill("M6 24 L58 24 L58 36 L6 36 Z", "#7a5cff") + fill("M10 36 L54 36 L54 60 L10 60 Z", "#9b84ff") \
        + fill("M28 24 L36 24 L36 60 L28 60 Z", "#ffd23a") + stroke("M32 24 Q16 4 16 16 Q18 24 32 24 Q46 24 48 16 Q48 4 32 24", 3.4, "#ffd23a") \
        + star(12, 10, 5, "#ffc531") + star(54, 8, 4, "#ffc531")
def fest_boy():
    body, defs = face(eyes=eyes_happy, mouth=mouth_grin, extras=(blush,), gid="boy")
    cap = fill("M6 24 Q8 4 32 4 Q56 4 58 24 Q32 16 6 24 Z", "#37b4f0") + fill("M40 20 Q56 18 62 26 Q50 26 40 24 Z", "#1f86c0")
    return body + cap, defs
def fest_girl():
    body, defs = face(eyes=eyes_happy, mouth=mouth_smile, extras=(blush,), gid="girl")
    hair = fill("M5 34 Q4 4 32 5 Q60 4 59 34 Q52 16 32 14 Q12 16 5 34 Z", "#5b3a12") \
        + circle(6, 40, 6, "#5b3a12") + circle(58, 40, 6, "#5b3a12")
    bow = fill("M40 6 L50 0 L50 14 Z", "#f0445a") + fill("M60 6 L50 0 L50 14 Z", "#f0445a") + circle(50, 7, 3, "#ff8aa8")
    return body + hair + bow, defs
def fest_love():
    return heart(32, 36, 56) + ellipse(20, 22, 7, 4, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.5"') \
        + star(52, 10, 6, "#ffc531") + star(10, 50, 4, "#ffc531")
def fest_tea():
    return fill("M8 30 L50 30 Q50 56 29 56 Q8 56 8 30 Z", "#ffffff") + stroke("M8 30 L50 30 Q50 56 29 56 Q8 56 8 30 Z", 2.4, "#3f9a3a") \
        + circle(53, 38, 6, "none", "#3f9a3a", 3) + fill("M10 33 L48 33 Q47 38 46 40 L12 40 Q11 38 10 33 Z", "#8fcf4a") \
        + fill("M4 58 L54 58 L50 62 L8 62 Z", "#c9d3de") + stroke("M20 24 Q16 16 20 8 M30 24 Q26 16 30 8 M40 24 Q36 16 40 8", 2, "#b0b0b0")
def fest_carnation():
    return stroke("M32 30 L32 62", 3.4, "#3f9a3a") + ellipse(24, 46, 7, 3.5, "#4fb347") + ellipse(40, 52, 7, 3.5, "#4fb347") \
        + fill("M14 22 Q16 8 24 12 Q26 2 32 8 Q38 2 40 12 Q48 8 50 22 Q44 32 32 30 Q20 32 14 22 Z", "#ff6a8a") \
        + stroke("M20 20 Q32 26 44 20 M24 14 Q32 20 40 14", 1.8, "#d94466")
def fest_thanks():
    flowers = [(20, 20, "#f0445a"), (44, 20, "#ffc531"), (32, 12, "#7a5cff"), (14, 34, "#ff8aa8"), (50, 34, "#37b4f0")]
    body = fill("M20 36 L44 36 L38 62 L26 62 Z", "#8fcf4a") + stroke("M20 36 L44 36 L38 62 L26 62 Z", 2, "#3f9a3a")
    for x, y, c in flowers:
        body += "".join(circle(x + dx, y + dy, 4.2, c) for dx, dy in [(0, -5), (5, 0), (0, 5), (-5, 0)]) + circle(x, y, 3.6, "#ffe27a")
    body += fill("M26 44 L38 44 L38 50 L26 50 Z", "#f0445a")
    return body, ""


def festival(draw):
    result = draw()
    return result if isinstance(result, tuple) else (result, "")


FESTIVAL = [
    ("节日好", fest_lantern), ("快乐0", fest_balloons), ("快乐1", fest_cake), ("快乐2", fest_gift),
    ("快乐男", fest_boy), ("快乐女", fest_girl), ("爱你", fest_love), ("辛苦0", fest_tea),
    ("辛苦1", fest_carnation), ("谢谢", fest_thanks),
]


def write(path, text):
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def picture(look, gid):
    if isinstance(look, tuple):
        return look
    return face(gid=gid, **look)


def interface_pictures():
    # Page dots of the face keyboard. The board marks its current page with
    # the picture named inactive_page_image, so that one is the dark dot.
    write(os.path.join(IMAGES, "inactive_page_image.svg"),
          '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8" viewBox="0 0 8 8">\n'
          '<circle cx="4" cy="4" r="3.5" fill="#6f7379"/>\n</svg>\n')
    write(os.path.join(IMAGES, "active_page_image.svg"),
          '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8" viewBox="0 0 8 8">\n'
          '<circle cx="4" cy="4" r="3.5" fill="#c4c7cc"/>\n</svg>\n')
    # The delete key's face, plain and pressed; the key's title sits on it.
    for name, face_colour in (("del_emoji_normal", "#ffffff"), ("del_emoji_select", "#c4c7cc")):
        write(os.path.join(IMAGES, name + ".svg"),
              '<svg xmlns="http://www.w3.org/2000/svg" width="38" height="28" viewBox="0 0 38 28">\n'
              '<rect x="0.5" y="1.5" width="37" height="26" rx="5" fill="#a4a8ae"/>\n'
              f'<rect x="0.5" y="0.5" width="37" height="25.5" rx="5" fill="{face_colour}"/>\n</svg>\n')
    # Tab picture of the festival page: a small lantern.
    body, _ = festival(fest_lantern)
    write(os.path.join(IMAGES, "js_jrh@2x.svg"), svg(26, body))


def main():
    os.makedirs(IMAGES, exist_ok=True)

    topic, web = {}, {}
    for i, (name, look) in enumerate(CHAT, start=1):
        code = f"[{i}]"
        body, defs = picture(look, f"c{i}")
        write(os.path.join(IMAGES, code + ".svg"), svg(40, body, defs))
        topic[f"[#{name}]"] = code
        web[f"/{name}"] = code
    for i, (name, draw) in enumerate(FESTIVAL, start=len(CHAT) + 1):
        code = f"[{i}]"
        body, defs = festival(draw)
        write(os.path.join(IMAGES, code + ".svg"), svg(56, body, defs))
        web[f"/{name}"] = code
    assert len(CHAT) == 56 and list(web.values())[-1] == "[66]"

    faces = {}
    assert len(FACES) == 85 and len({text for text, _ in FACES}) == 85
    for n, (text, look) in enumerate(FACES, start=1):
        code = f"[{n:03d}]"
        body, defs = face(gid=f"f{n}", **look)
        write(os.path.join(IMAGES, code + ".svg"), svg(30, body, defs))
        faces[code] = text

    interface_pictures()
    for name, table in (("EmotionImage", topic), ("webEmoji", web), ("emojitable", faces)):
        with open(os.path.join(BUNDLE, name + ".plist"), "wb") as out:
            plistlib.dump(table, out, sort_keys=False)


if __name__ == "__main__":
    main()
