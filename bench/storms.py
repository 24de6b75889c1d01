#!/usr/bin/env python3
"""Writes small code files that ask pixrender for far more work than their
size: macro trees, REPEAT storms, scroll storms, blink and wait storms, word
wrap, DRCS, hatching, random bytes. Each is written as pixasm source and
assembled.

usage: storms.py PIXASM DIR   (writes DIR/NAME.nap for every storm)
"""
import os
import random
import subprocess
import sys

# The macro set in G2, so that SS2 and a name byte call a macro.
MACRO_SET = "esc 0x2a 0x7a\n"


def macro_tree(levels=15):
    """Macro 0x41 draws a character and REPEATs it 63 times; each macro above
    calls the one below twice."""
    s = MACRO_SET
    s += "macro 0x41\nbytes 0x58\nrepeat\nbytes 0x7f\nend\n"
    for k in range(1, levels):
        below = 0x41 + k - 1
        s += f"macro {0x41 + k:#x}\nss2\nbytes {below:#x}\nss2\nbytes {below:#x}\nend\n"
    s += f"ss2\nbytes {0x41 + levels - 1:#x}\n"
    return s


def macro_lines(levels=11, fan=4):
    """Macro 0x41 draws a short line; each macro above calls the one below
    `fan` times: a million lines from a few dozen bytes (for SVG, about
    60 bytes of drawing each)."""
    s = MACRO_SET + "macro 0x41\nliner 1 1\nend\n"
    for k in range(1, levels):
        below = 0x41 + k - 1
        s += f"macro {0x41 + k:#x}\n" + f"ss2\nbytes {below:#x}\n" * fan + "end\n"
    s += f"ss2\nbytes {0x41 + levels - 1:#x}\n"
    return s


def big_text():
    """A character cell the size of the display area."""
    return "text 0 0 0 0 0 0 255 191\nsi\n"


def repeat_storm(count=4):
    """A screen-sized character REPEATed 63 times, `count` times over."""
    return big_text() + "bytes 0x58\nrepeat\nbytes 0x7f\n" * count


def scroll_storm(lines=4000):
    """Scrolling on, then a character and a line feed per line: every line
    scrolls the whole display."""
    return "scrollon\n" + "bytes 0x58 0x0a\n" * lines


def blink_wait_storm(count=100):
    """Blink processes on every entry between waits of 6.3 s."""
    s = ""
    for k in range(count):
        s += f"blink {k % 16} {(k + 1) % 16} 1 1\nwait 63\n"
    return s


def word_wrap(chars=20000):
    """Word wrap on, half-screen characters: every few characters wrap."""
    return "wrapon\ntext 0 0 0 0 0 0 128 96\n" + ".text\n" + "XXXX XXX XX X " * (chars // 14) + "\n.command\n"


def drcs_storm(count=8):
    """A DRCS character filled with a hatched rectangle, designated into G3
    and drawn screen-sized, REPEATed 63 times, `count` times over."""
    s = "drcs 0x41\ntexture 1 0 0\nsrectfa 0 0 255 191\nend\n"
    s += big_text() + "esc 0x2f 0x7b\nls3\n"  # DRCS into G3, invoked into GL
    s += "bytes 0x41\nrepeat\nbytes 0x7f\n" * count
    return s


def hatching(count=2000):
    """Full-screen rectangles filled with crossed hatching."""
    return "texture 3 0 0\n" + "srectfa 0 0 255 191\n" * count


STORMS = {
    "macro-tree": macro_tree,
    "macro-lines": macro_lines,
    "repeat-storm": repeat_storm,
    "scroll-storm": scroll_storm,
    "blink-wait": blink_wait_storm,
    "word-wrap": word_wrap,
    "drcs": drcs_storm,
    "hatching": hatching,
}


def main():
    pixasm, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    for name, make in STORMS.items():
        code = subprocess.run([pixasm, "-Ignorecase"], input=make().encode(), capture_output=True).stdout
        with open(os.path.join(out, name + ".nap"), "wb") as f:
            f.write(code)
    # Random bytes: every code at once.
    rng = random.Random(15)
    with open(os.path.join(out, "random.nap"), "wb") as f:
        f.write(bytes(rng.randrange(256) for _ in range(1 << 20)))


if __name__ == "__main__":
    main()
