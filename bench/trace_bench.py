#!/usr/bin/python3
"""pixtrace's quality bench: for each picture of bench/pictures and each
budget, the code pixtrace writes and the code of a grid of cells at the same
bytes are drawn by pixrender at 256 x 192 and compared with the picture:
SSIM of the grey pictures (8 x 8 ... Gaussian window, sigma 1.5) and the mean
colour error (Euclidean distance of 8-bit RGB, 0-441). Also the time each
takes.

The ceiling: the picture with each pixel of the comparison raster in its
nearest colour of the 3-bit map (every one of the 512 colours allowed, one
per pixel): about the best SSIM any drawing under that map can reach, for
pixtrace and the cells alike.

The cells: the display area cut into a grid of C x R cells, each given the
nearest of the standard terminal's 16 default colours (no SET COLOR), runs of
one colour along a row written as one filled rectangle. The finest grid whose
code is no larger than pixtrace's is taken.

usage: trace_bench.py BUILD_DIR [BUDGET ...]   (default budgets 2048 8192)
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.join(HERE, "pictures")
W, H = 256, 192          # the comparison raster
GRID_W, GRID_H = 256, 200  # the standard terminal's display area in 1/256 steps

# The standard terminal's default map, 3 bits a primary shown as 8 bits.
LEVELS = [round(v * 255 / 7) for v in range(8)]
DEFAULT_MAP = [(LEVELS[r], LEVELS[g], LEVELS[b]) for (g, r, b) in [
    (0, 0, 0), (1, 1, 1), (2, 2, 2), (3, 3, 3), (4, 4, 4), (5, 5, 5), (6, 6, 6), (7, 7, 7),
    (0, 0, 7), (0, 5, 7), (0, 7, 4), (2, 7, 0), (7, 7, 0), (7, 2, 0), (7, 0, 4), (5, 0, 7)]]


def gaussian_window(size=11, sigma=1.5):
    x = np.arange(size) - size // 2
    g = np.exp(-(x * x) / (2 * sigma * sigma))
    return g / g.sum()


def filter2(img, g):
    # Separable 'valid' filtering.
    k = len(g)
    rows = sum(g[i] * img[:, i:img.shape[1] - k + 1 + i] for i in range(k))
    return sum(g[i] * rows[i:rows.shape[0] - k + 1 + i, :] for i in range(k))


def ssim(a, b):
    a = a.astype(np.float64)
    b = b.astype(np.float64)
    g = gaussian_window()
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mu_a, mu_b = filter2(a, g), filter2(b, g)
    saa = filter2(a * a, g) - mu_a * mu_a
    sbb = filter2(b * b, g) - mu_b * mu_b
    sab = filter2(a * b, g) - mu_a * mu_b
    m = ((2 * mu_a * mu_b + c1) * (2 * sab + c2)) / ((mu_a ** 2 + mu_b ** 2 + c1) * (saa + sbb + c2))
    return float(m.mean())


def colour_error(a, b):
    d = a.astype(np.float64) - b.astype(np.float64)
    return float(np.sqrt((d * d).sum(axis=2)).mean())


def scores(drawn_png, reference):
    drawn = Image.open(drawn_png).convert("RGB")
    assert drawn.size == (W, H), drawn.size
    return (ssim(np.asarray(drawn.convert("L")), np.asarray(reference.convert("L"))),
            colour_error(np.asarray(drawn), np.asarray(reference)))


def ceiling(reference):
    """SSIM of the picture in the nearest 3-bit colour of each pixel."""
    a = np.asarray(reference).astype(np.float64)
    levels = np.array(LEVELS, dtype=np.float64)
    nearest = levels[np.abs(a[:, :, :, None] - levels[None, None, None, :]).argmin(axis=3)]
    shown = Image.fromarray(nearest.astype(np.uint8), "RGB")
    return ssim(np.asarray(shown.convert("L")), np.asarray(reference.convert("L")))


def cells_source(grid, cols, rows):
    """The source of a cols x rows grid of cells over the display area."""
    small = np.asarray(grid.resize((cols, rows), Image.BOX)).astype(np.int32)
    pal = np.array(DEFAULT_MAP, dtype=np.int32)
    d = ((small[:, :, None, :] - pal[None, None, :, :]) ** 2).sum(axis=3)
    index = d.argmin(axis=2)
    lines = ["bit8"]
    current = None
    xs = [round(c * GRID_W / cols) for c in range(cols + 1)]
    ys = [round(r * GRID_H / rows) for r in range(rows + 1)]
    for r in range(rows):
        top = GRID_H - ys[r] - 1
        bottom = GRID_H - ys[r + 1]
        c = 0
        while c < cols:
            e = c
            while e + 1 < cols and index[r, e + 1] == index[r, c]:
                e += 1
            if current != index[r, c]:
                current = index[r, c]
                lines.append("selectcolor %d" % current)
            lines.append("srectfa %d %d %d %d" % (xs[c], bottom, xs[e + 1] - 1, top))
            c = e + 1
    return "\n".join(lines) + "\n"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def main():
    build = sys.argv[1]
    budgets = [int(b) for b in sys.argv[2:]] or [2048, 8192]
    pixtrace = os.path.join(build, "pixtrace")
    pixrender = os.path.join(build, "pixrender")
    pixasm = os.path.join(build, "pixasm")
    names = sorted(n for n in os.listdir(PICTURES) if n.endswith((".png", ".jpg")))
    tmp = tempfile.mkdtemp()
    print("picture          kind     budget | pixtrace: bytes  SSIM  colour err  time  | cells: grid     bytes  SSIM  colour err  time  | SSIM +   err x | ceiling")
    totals = {}
    for name in names:
        path = os.path.join(PICTURES, name)
        kind = "drawing" if name.endswith(".png") else "photo"
        picture = Image.open(path).convert("RGB")
        grid = picture.resize((GRID_W, GRID_H), Image.BOX)
        reference = picture.resize((W, H), Image.BOX)
        top = ceiling(reference)
        for budget in budgets:
            nap = os.path.join(tmp, "t.nap")
            png = os.path.join(tmp, "t.png")
            t0 = time.perf_counter()
            run([pixtrace, "--max-bytes", str(budget), "-o", nap, path])
            t_trace = time.perf_counter() - t0
            size = os.path.getsize(nap)
            run([pixrender, "-w", str(W), "-o", png, nap])
            s_trace, e_trace = scores(png, reference)
            # The finest grid of cells (4:3 ... the area's shape) within pixtrace's bytes.
            t0 = time.perf_counter()
            best = None
            lo, hi = 2, 256
            while lo <= hi:
                cols = (lo + hi) // 2
                rows = max(1, round(cols * GRID_H / GRID_W))
                code = run([pixasm, "-Ignorecase"], input=cells_source(grid, cols, rows).encode()).stdout
                if len(code) <= size:
                    best = (cols, rows, code)
                    lo = cols + 1
                else:
                    hi = cols - 1
            t_cells = time.perf_counter() - t0
            cols, rows, code = best
            with open(nap, "wb") as f:
                f.write(code)
            run([pixrender, "-w", str(W), "-o", png, nap])
            s_cells, e_cells = scores(png, reference)
            print("%-16s %-8s %6d | %15d %5.3f %11.1f %5.2fs | %3dx%-3d %12d %5.3f %11.1f %5.2fs | %+5.3f  %5.2f | %5.3f" %
                  (name, kind, budget, size, s_trace, e_trace, t_trace, cols, rows, len(code), s_cells, e_cells,
                   t_cells, s_trace - s_cells, e_trace / e_cells, top))
            totals.setdefault((kind, budget), []).append((name, s_trace - s_cells, e_trace / e_cells, top - s_cells))
    # Per kind and budget: the mean over the kind's pictures, and the picture
    # that gains least, with the room its cells leave below the ceiling.
    print()
    print("kind     budget | mean SSIM +  mean err x | least SSIM + (picture, room below the ceiling)")
    for (kind, budget), rows in sorted(totals.items()):
        mean_s = sum(r[1] for r in rows) / len(rows)
        mean_e = sum(r[2] for r in rows) / len(rows)
        least = min(rows, key=lambda r: r[1])
        print("%-8s %6d |      %+5.3f        %4.2f | %+5.3f (%s, %.3f)" % (kind, budget, mean_s, mean_e, least[1], least[0], least[3]))
    print("goal: SSIM at least 0.10 higher than the cells, colour error at most 0.80 of theirs")


if __name__ == "__main__":
    main()
