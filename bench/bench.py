#!/usr/bin/env python3
"""Throughput, peak memory and start-up time of pixasm and pixdis.

Builds nothing itself: bench/run.sh builds optimised binaries and calls this
with their directory. Prints the figures side by side with xxd and cat run
on the same bytes in the same run.
"""
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

MB = 1024 * 1024


def run_measured(argv, stdin_path, stdout_path="/dev/null"):
    """Runs argv once; returns (seconds, peak RSS in KB, status) as GNU time reports them."""
    with open(stdin_path, "rb") as i, open(stdout_path, "wb") as o:
        r = subprocess.run(["/usr/bin/time", "-f", "%e %M %x"] + argv, stdin=i, stdout=o,
                           stderr=subprocess.PIPE, text=True)
    line = r.stderr.strip().splitlines()[-1].split()
    return float(line[0]), int(line[1]), int(line[2])


def wall(argv, stdin_path):
    with open(stdin_path, "rb") as i:
        t = time.perf_counter()
        subprocess.run(argv, stdin=i, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - t


def best_time(argv, stdin_path, runs=3):
    best = None
    for _ in range(runs):
        t = wall(argv, stdin_path)
        best = t if best is None else min(best, t)
    return best


def startup(argv, stdin_path, count=200):
    t0 = time.perf_counter()
    with open(stdin_path, "rb") as i:
        for _ in range(count):
            i.seek(0)
            subprocess.run(argv, stdin=i, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - t0) / count


def make_code(path, size, corpus, pixasm, workdir):
    """Concatenates the corpus (or, without it, assembled pictures) to size bytes."""
    chunks = []
    if corpus and os.path.isdir(corpus):
        for name in sorted(os.listdir(corpus)):
            with open(os.path.join(corpus, name), "rb") as f:
                chunks.append(f.read())
    if not chunks:
        src = os.path.join(workdir, "seed.pix")
        make_source(src, 2 * MB)
        with open(src, "rb") as i:
            chunks.append(subprocess.run([pixasm, "-Bit8"], stdin=i, capture_output=True).stdout)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            for c in chunks:
                out.write(c)
                written += len(c)
                if written >= size:
                    break


def make_source(path, size, seed=1):
    """A source of every kind of statement and text, repeated to size bytes."""
    rnd = random.Random(seed)
    kanji = "\u65e5\u672c\u8a9e\u6f22\u5b57\u7d75".encode("shift_jis")
    kana = "\uff71\uff72\uff73\uff74\uff75".encode("shift_jis")

    def pt():
        return "%d %d" % (rnd.randrange(0, 256), rnd.randrange(0, 192))

    lines = []
    for _ in range(400):
        k = rnd.randrange(12)
        if k == 0:
            lines.append("linea " + " ".join(pt() for _ in range(4)))
        elif k == 1:
            lines.append("polyfa " + " ".join(pt() for _ in range(5)))
        elif k == 2:
            lines.append("rectfa %s %s" % (pt(), pt()))
        elif k == 3:
            lines.append("arcla %s %s" % (pt(), pt()))
        elif k == 4:
            lines.append("setcolor %d %d %d" % (rnd.randrange(8), rnd.randrange(8), rnd.randrange(8)))
        elif k == 5:
            lines.append("selectcolor %d" % rnd.randrange(16))
        elif k == 6:
            lines.append("srectla %s %s" % (pt(), pt()))
        elif k == 7:
            lines.append("pseta %s" % pt())
        elif k == 8:
            lines.append("text 0 0 0 0 0 0 8 10")
        elif k == 9:
            lines.append("aps %d %d" % (rnd.randrange(20), rnd.randrange(39)))
        elif k == 10:
            lines.append("* a comment line")
        else:
            lines.append("liner add 1 2 sub 3 4 0x10 010 1.5 -2.25")
    block = ("\n".join(lines) + "\n").encode("ascii")
    text = b".text\nHello " + kanji + b" " + kana + b" world\n.command\n" + b'type "ABC ' + kanji + b"\n"
    unit = block + text
    with open(path, "wb") as out:
        written = 0
        while written < size:
            out.write(unit)
            written += len(unit)


def hexdump(src, dst, size):
    """A plain xxd dump whose size is about size bytes."""
    with open(dst, "wb") as out:
        subprocess.run(["xxd", "-l", str(size * 16 // 68), src], stdout=out, check=True)


def main():
    bindir = sys.argv[1]
    corpus = sys.argv[2] if len(sys.argv) > 2 else ""
    pixasm = os.path.join(bindir, "pixasm")
    pixdis = os.path.join(bindir, "pixdis")
    work = tempfile.mkdtemp(prefix="pixbench.")
    big = 32 * MB
    small = 1 * MB

    code_big = os.path.join(work, "big.nap")
    code_small = os.path.join(work, "small.nap")
    src_big = os.path.join(work, "big.pix")
    src_small = os.path.join(work, "small.pix")
    make_code(code_big, big, corpus, pixasm, work)
    make_code(code_small, small, corpus, pixasm, work)
    make_source(src_big, big)
    make_source(src_small, small)
    dump = os.path.join(work, "big.hex")
    hexdump(code_big, dump, big)
    tiny = os.path.join(work, "tiny")
    with open(tiny, "wb") as f:
        f.write(b"linea 0 0 255 0\ncs\n")

    def mbps(n, t):
        return n / MB / t

    n_code = os.path.getsize(code_big)
    n_src = os.path.getsize(src_big)
    n_dump = os.path.getsize(dump)
    t_dis = best_time([pixdis, "-b", "-"], code_big)
    t_xxd = best_time(["xxd"], code_big)
    t_asm = best_time([pixasm], src_big)
    t_xxdr = best_time(["xxd", "-r"], dump)

    print("throughput (best of 3, MB/s)")
    print("  pixdis  %7.1f   xxd    %7.1f   ratio %.2f  (target >= 2)" %
          (mbps(n_code, t_dis), mbps(n_code, t_xxd), t_xxd / t_dis))
    print("  pixasm  %7.1f   xxd -r %7.1f   ratio %.2f  (target >= 1)" %
          (mbps(n_src, t_asm), mbps(n_dump, t_xxdr), (n_src / t_asm) / (n_dump / t_xxdr)))

    print("peak memory (KB)")
    for name, argv, s, b in (("pixdis", [pixdis, "-b", "-"], code_small, code_big),
                             ("pixasm", [pixasm], src_small, src_big)):
        _, m1, _ = run_measured(argv, s)
        _, m30, _ = run_measured(argv, b)
        print("  %s  1 MB %7d   32 MB %7d   growth %5d  (target < 512)" % (name, m1, m30, m30 - m1))

    t_cat = startup(["cat"], tiny)
    t_sa = startup([pixasm], tiny)
    t_sd = startup([pixdis, "-"], tiny)
    print("start-up (mean of 200, ms)")
    print("  cat %.2f   pixasm %.2f (x%.2f)   pixdis %.2f (x%.2f)  (target <= x2)" %
          (t_cat * 1e3, t_sa * 1e3, t_sa / t_cat, t_sd * 1e3, t_sd / t_cat))


if __name__ == "__main__":
    main()
