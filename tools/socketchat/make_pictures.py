#!/usr/bin/env python3
"""Draws the pictures of the web-socket chat screens (input bar keys, the
talk button, the share panel, the recording levels, the title buttons) as
SVG files into resources/bundle/images. Run it again after changing a shape."""
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "bundle", "images")
GREY = "#7b8089"
DARK = "#4a4f57"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{body}\n</svg>\n')


def key(inner, colour):
    """A round key of the input bar, 35 x 35, with a picture inside."""
    return svg(35, 35, f'  <circle cx="17.5" cy="17.5" r="14" fill="none" stroke="{colour}" stroke-width="1.6"/>\n'
                       + inner.replace("C", colour))


def voice(c):
    return (f'  <rect x="14.5" y="9" width="6" height="11" rx="3" fill="{c}"/>\n'
            f'  <path d="M11.5 16.5 a6 6 0 0 0 12 0" fill="none" stroke="{c}" stroke-width="1.6"/>\n'
            f'  <path d="M17.5 22.5 v3.5" stroke="{c}" stroke-width="1.6"/>')


def keyboard(c):
    dots = "".join(f'  <rect x="{9 + 4 * i}" y="{13 + 4 * r}" width="2.4" height="2.4" fill="{c}"/>\n'
                   for r in range(2) for i in range(5))
    return (f'  <rect x="7.5" y="11" width="20" height="13" rx="2" fill="none" stroke="{c}" stroke-width="1.4"/>\n'
            + dots + f'  <rect x="12" y="21" width="11" height="1.6" fill="{c}"/>')


def face(c):
    return (f'  <circle cx="13.2" cy="15" r="1.6" fill="{c}"/>\n  <circle cx="21.8" cy="15" r="1.6" fill="{c}"/>\n'
            f'  <path d="M11.5 19.5 q6 6 12 0" fill="none" stroke="{c}" stroke-width="1.6" stroke-linecap="round"/>')


def plus(c):
    return f'  <path d="M17.5 10.5 v14 M10.5 17.5 h14" stroke="{c}" stroke-width="1.8" stroke-linecap="round"/>'


def write(name, text):
    with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    for name, inner in (("voice", voice), ("keyborad", keyboard), ("face", face), ("multiMedia", plus)):
        write(name, key(inner(GREY), GREY))
        write(name + "_HL", key(inner(DARK), DARK))

    write("input-bar-flat", svg(20, 45, '  <rect width="20" height="45" fill="#f4f4f6"/>\n'
                                        '  <rect width="20" height="1" fill="#c8c8cc"/>'))
    for name, fill in (("VoiceBtn_Black", "#f7f7f7"), ("VoiceBtn_BlackHL", "#d9d9dc")):
        write(name, svg(30, 30, f'  <rect x="0.5" y="0.5" width="29" height="29" rx="6" fill="{fill}" '
                                f'stroke="#a8acb3" stroke-width="1"/>'))

    tile = ('  <rect x="0.5" y="0.5" width="69" height="69" rx="10" fill="#ffffff" stroke="#d5d5d8"/>\n')
    write("sharemore_pic", svg(70, 70, tile +
                               '  <rect x="18" y="21" width="34" height="28" rx="3" fill="none" stroke="#5b8def" stroke-width="2.4"/>\n'
                               '  <path d="M20 46 l10 -11 l7 7 l5 -5 l8 9" fill="none" stroke="#5b8def" stroke-width="2.2"/>\n'
                               '  <circle cx="43" cy="29" r="3" fill="#f2b63c"/>'))
    write("sharemore_video", svg(70, 70, tile +
                                 '  <rect x="15" y="24" width="30" height="22" rx="3" fill="none" stroke="#5b8def" stroke-width="2.4"/>\n'
                                 '  <path d="M45 31 l10 -5 v18 l-10 -5 z" fill="#5b8def"/>'))
    write("MessageVideoPlay", svg(40, 40, '  <circle cx="20" cy="20" r="18" fill="#000000" fill-opacity="0.45" '
                                          'stroke="#ffffff" stroke-width="2"/>\n'
                                          '  <path d="M16 12 l12 8 l-12 8 z" fill="#ffffff"/>'))
    write("placeholderImage", svg(120, 120, '  <rect width="120" height="120" fill="#e4e6ea"/>\n'
                                            '  <rect x="35" y="38" width="50" height="40" rx="4" fill="none" stroke="#b5bac3" stroke-width="3"/>\n'
                                            '  <path d="M38 74 l14 -15 l10 10 l7 -7 l13 12" fill="none" stroke="#b5bac3" stroke-width="3"/>'))
    write("Fav_Cell_Loc", svg(120, 120, '  <rect width="120" height="120" fill="#dfe9d8"/>\n'
                                        '  <path d="M0 80 L120 40 M30 0 L60 120" stroke="#ffffff" stroke-width="8"/>\n'
                                        '  <path d="M60 30 a14 14 0 0 1 14 14 c0 12 -14 26 -14 26 s-14 -14 -14 -26 a14 14 0 0 1 14 -14 z" fill="#e0483e"/>\n'
                                        '  <circle cx="60" cy="44" r="5" fill="#ffffff"/>'))

    # The recording picture: a microphone and 0 to 13 level bars beside it.
    mic = ('  <rect x="5" y="6" width="14" height="26" rx="7" fill="#ffffff"/>\n'
           '  <path d="M2 26 a10 10 0 0 0 20 0" fill="none" stroke="#ffffff" stroke-width="2.4"/>\n'
           '  <path d="M12 36 v8 M6 46 h12" stroke="#ffffff" stroke-width="2.4" stroke-linecap="round"/>')
    for level in range(1, 15):
        bars = "".join(f'  <rect x="25" y="{49 - 3.5 * (i + 1):.1f}" width="{4 + i * 0.6:.1f}" height="2" '
                       f'fill="#ffffff"/>\n' for i in range(level - 1))
        write(f"record_animate_{level:02d}", svg(37, 55, mic + "\n" + bars.rstrip("\n")))
    write("RecordCancel", svg(37, 55, '  <path d="M6 16 h25 M15 16 v-4 h7 v4 M9 16 l2 30 h15 l2 -30" fill="none" '
                                      'stroke="#ffffff" stroke-width="2.4" stroke-linejoin="round"/>\n'
                                      '  <path d="M15 22 v19 M22 22 v19" stroke="#ffffff" stroke-width="2"/>'))

    write("title_btn_friends", svg(25, 25, '  <circle cx="9" cy="8" r="4" fill="none" stroke="#ffffff" stroke-width="2"/>\n'
                                           '  <path d="M2 20 a7 7 0 0 1 14 0" fill="none" stroke="#ffffff" stroke-width="2"/>\n'
                                           '  <circle cx="17.5" cy="9.5" r="3" fill="none" stroke="#ffffff" stroke-width="1.8"/>\n'
                                           '  <path d="M17 15 a6 6 0 0 1 6.5 5" fill="none" stroke="#ffffff" stroke-width="1.8"/>'))
    write("title_btn_delete", svg(25, 25, '  <path d="M4 7 h17 M10 7 v-3 h5 v3 M6 7 l1.5 15 h10 l1.5 -15" fill="none" '
                                          'stroke="#ffffff" stroke-width="2" stroke-linejoin="round"/>\n'
                                          '  <path d="M10.5 11 v8 M14.5 11 v8" stroke="#ffffff" stroke-width="1.8"/>'))


if __name__ == "__main__":
    main()
