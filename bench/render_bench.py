#!/usr/bin/env python3
"""Drawing speed and peak memory of pixrender, beside the SVG route.

Builds nothing itself: bench/render.sh builds optimised binaries and calls
this with their directory and the corpus. For every corpus file it draws the
1024 x 768 PNG directly, and the same picture through `pixrender -f svg`
piped into `rsvg-convert`, in the same run; then it draws the corpus
concatenated 1, 4 and 16 times to show that the cost follows the code size.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

MB = 1024 * 1024
W, H = 1024, 768


TIME = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)


def measured(argv, shell=False):
    """Runs a command; returns (seconds, peak RSS in KB, status).

    A child forked from this Python process starts with the parent's high-water
    mark, so the peak is taken through GNU time (package "time"), which is small
    and reports its child's own peak, descendants included. Without it the peak
    counts this process too.
    """
    cmd = ["/bin/sh", "-c", argv] if shell else list(argv)
    if TIME is None:
        t = time.perf_counter()
        p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        return time.perf_counter() - t, usage.ru_maxrss, os.waitstatus_to_exitcode(status)
    with tempfile.NamedTemporaryFile("r") as report:
        t = time.perf_counter()
        p = subprocess.run([TIME, "-f", "%M", "-o", report.name] + cmd,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - t
        lines = [ln for ln in report.read().split("\n") if ln.strip().isdigit()]
        return seconds, int(lines[-1]) if lines else 0, p.returncode


def best(argv, runs=3, shell=False):
    results = [measured(argv, shell) for _ in range(runs)]
    return min(r[0] for r in results), max(r[1] for r in results), max(r[2] for r in results)


def main():
    build, corpus = sys.argv[1], sys.argv[2]
    pixrender = os.path.join(build, "pixrender")
    files = sorted(os.path.join(corpus, n) for n in os.listdir(corpus)) if os.path.isdir(corpus) else []
    if not files:
        print("no corpus at", corpus)
        return 1
    have_rsvg = shutil.which("rsvg-convert") is not None
    total_bytes = sum(os.path.getsize(f) for f in files)

    direct_s = svg_s = 0.0
    direct_peak = svg_peak = 0
    failures = 0
    for f in files:
        t, rss, status = best([pixrender, "-f", "png", "-o", "/dev/null", f])
        direct_s += t
        direct_peak = max(direct_peak, rss)
        failures += status != 0
        if have_rsvg:
            cmd = f"'{pixrender}' -f svg -o - '{f}' | rsvg-convert -w {W} -h {H} -f png > /dev/null"
            t, rss, status = best(cmd, shell=True)
            svg_s += t
            failures += status != 0
    n = len(files)
    print(f"corpus: {n} files, {total_bytes / 1024:.0f} KB of code, {W} x {H} (best of 3 per file)")
    print(f"  direct PNG      {1000 * direct_s / n:7.2f} ms/file  {total_bytes / MB / direct_s:6.3f} MB/s")
    if have_rsvg:
        print(f"  SVG | rsvg      {1000 * svg_s / n:7.2f} ms/file  {total_bytes / MB / svg_s:6.3f} MB/s"
              f"  ratio {svg_s / direct_s:.2f}  (target >= 3)")
    else:
        print("  SVG | rsvg      (rsvg-convert not installed)")
    limit_kb = (4 * W * H + 16 * MB) // 1024
    print(f"  peak memory     {direct_peak} KB  (target < 4 x W x H + 16 MB = {limit_kb} KB)")
    if failures:
        print(f"  {failures} runs failed")

    # The same code repeated: time per MB should stay the same.
    with tempfile.TemporaryDirectory() as tmp:
        whole = b"".join(open(f, "rb").read() for f in files)
        print("concatenated corpus (-b: 0x1A is data), direct PNG")
        base = None
        for k in (1, 4, 16):
            path = os.path.join(tmp, f"x{k}.nap")
            with open(path, "wb") as out:
                out.write(whole * k)
            size = len(whole) * k
            t, rss, _ = best([pixrender, "-b", "-f", "png", "-o", "/dev/null", path])
            per_mb = t / (size / MB)
            base = base or per_mb
            print(f"  x{k:<3} {size / MB:6.2f} MB  {t:7.3f} s  {per_mb:6.3f} s/MB (x{per_mb / base:.2f})  peak {rss} KB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
