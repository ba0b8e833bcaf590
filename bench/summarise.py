#!/usr/bin/env python3
"""Turns bench/compare.sh's raw results into ratios (results.json,
summary.txt) and a bar chart (chart.png, with gnuplot where installed).

Usage: summarise.py RESULTS_DIR"""
import json
import pathlib
import re
import shutil
import subprocess
import sys


def means(path):
    """The median of each command's runs (robust when the machine is shared), and
    the standard deviation."""
    data = json.loads(path.read_text())
    return {r["command"]: (r["median"], r["stddev"] or 0.0) for r in data["results"]}


def rss_kb(path):
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", path.read_text())
    return int(m.group(1)) if m else None


def elapsed_s(path):
    m = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)",
                  path.read_text())
    return int(m.group(1) or 0) * 3600 + int(m.group(2)) * 60 + float(m.group(3))


MB = 1 << 20


def main(out):
    out = pathlib.Path(out)
    results, lines, bars = {}, [], []
    for e2e in sorted(out.glob("e2e-*.json")):
        name = e2e.stem[len("e2e-"):]
        t = means(e2e)
        tavrel, calibre = t["tavrel"][0], t["ebook-convert"][0]
        own = tavrel - calibre
        r = {
            "tavrel_s": tavrel, "ebook_convert_s": calibre, "own_share": own / tavrel,
            "own_over_ebook_convert": own / calibre,
            "output_bytes": int((out / f"size-{name}.txt").read_text()),
            "rss_kb": {k: rss_kb(out / f"rss-{name}-{k}.time")
                       for k in ("tavrel", "ebook-convert", "pandoc")
                       if (out / f"rss-{name}-{k}.time").exists()},
        }
        line = (f"{name}: tavrel {tavrel:.3f} s, ebook-convert {calibre:.3f} s")
        if "pandoc" in t:
            r["pandoc_s"] = t["pandoc"][0]
            r["tavrel_over_pandoc"] = tavrel / r["pandoc_s"]
            line += f", pandoc {r['pandoc_s']:.3f} s"
        line += (f"; tavrel's own share {100 * r['own_share']:.2f} % ({own * 1000:.0f} ms, "
                 f"{100 * r['own_over_ebook_convert']:.1f} % of ebook-convert's time)")
        if "pandoc" in t:
            line += f"; tavrel/pandoc {r['tavrel_over_pandoc']:.2f}"
        line += "; peak RSS " + ", ".join(f"{k} {v / 1024:.0f} MB" for k, v in r["rss_kb"].items())
        results[name] = r
        lines.append(line)
        bars += [(f"{name}\\n{k}", t[k][0]) for k in ("tavrel", "ebook-convert", "pandoc") if k in t]
    titles = {
        "stored-tmpfs": "200 MB of stored images, to a tmpfs",
        "stored-disk": "200 MB of stored images, to the disk (with the fsync)",
        "calibre-tmpfs": "200 MB of deflated images as Calibre writes them, to a tmpfs",
        "html-tmpfs": "120 MB of deflated HTML, to a tmpfs",
    }
    for post in sorted(out.glob("post-*.json")):
        label = post.stem[len("post-"):]
        t = means(post)
        size = int((out / f"size-post-{label}.txt").read_text())
        own = t["tavrel"][0] - t["double"][0]
        floor = t["floor"][0]
        rss = rss_kb(out / f"rss-post-{label}-tavrel.time")
        largest = int((out / f"largest-post-{label}.txt").read_text())
        r = {
            "tavrel_s": t["tavrel"][0], "double_s": t["double"][0], "post_processing_s": own,
            "floor_s": floor, "output_bytes": size, "gb_per_s": size / own / 1e9,
            "over_floor": own / floor, "rss_kb": rss, "largest_member_bytes": largest,
            "rss_over_largest_member_mb": (rss * 1024 - largest) / MB,
        }
        lines.append(f"{titles.get(label, label)}: {own:.3f} s for {size / 1e6:.0f} MB of output "
                     f"({r['gb_per_s']:.2f} GB/s), the double's copy {t['double'][0]:.3f} s, "
                     f"floor {floor:.3f} s: {r['over_floor']:.2f} x the floor; peak RSS "
                     f"{rss / 1024:.0f} MB, {r['rss_over_largest_member_mb']:.0f} MB + the "
                     f"largest member")
        bars += [(f"{label}\\ntavrel", own), (f"{label}\\nfloor", floor)]
        write = out / f"write-{label}.json"
        if write.exists():
            (writer, (alone, _)), = means(write).items()
            r.update({"write_alone_s": alone, "over_write_alone": own / alone})
            lines.append(f"    writing the output alone ({writer}): {alone:.3f} s; tavrel "
                         f"{r['over_write_alone']:.2f} x that")
        if "baseline" in t:
            base = t["baseline"][0] - t["double"][0]
            base_rss = rss_kb(out / f"rss-post-{label}-baseline.time")
            r.update({"baseline_post_processing_s": base, "baseline_over_floor": base / floor,
                      "baseline_rss_kb": base_rss})
            lines.append(f"    baseline: {base:.3f} s = {r['baseline_over_floor']:.2f} x the floor; "
                         f"peak RSS {base_rss / 1024:.0f} MB")
            bars += [(f"{label}\\nbaseline", base)]
        results[f"post_{label}"] = r
    if (out / "rss-post-floor.time").exists():
        results["floor_rss_kb"] = rss_kb(out / "rss-post-floor.time")
    books = [("refs", "1 MB image shown 1000 times")] + [
        (f"flat-{mb}", f"synthetic {mb} MB book") for mb in (10, 100, 1024, 4096)] + [
        ("html-1024", "index.html of 1 GB and nothing else")]
    memory = []
    for label, title in books:
        if not (out / f"rss-{label}-tavrel.time").exists():
            continue
        r = {who: rss_kb(out / f"rss-{label}-{who}.time") for who in ("tavrel", "baseline")
             if (out / f"rss-{label}-{who}.time").exists()}
        r["seconds"] = elapsed_s(out / f"rss-{label}-tavrel.time")
        r["output_bytes"] = int((out / f"size-{label}.txt").read_text())
        results[label] = r
        memory.append((label, r))
        line = (f"{title}: peak RSS {r['tavrel'] / 1024:.0f} MB for "
                f"{r['output_bytes'] / 1e6:.0f} MB of output ({r['seconds']:.2f} s)")
        if "baseline" in r:
            line += f", baseline {r['baseline'] / 1024:.0f} MB"
        lines.append(line)
    for cores in ("all", "2"):
        path = out / f"share-images-{cores}.json"
        if not path.exists():
            continue
        t = means(path)
        calibre = t["ebook-convert"][0]
        r = {"ebook_convert_s": calibre}
        for who in ("tavrel", "baseline"):
            if who not in t:
                continue
            own = t[who][0] - t["double"][0]
            r[f"{who}_own_s"] = own
            r[f"{who}_own_share"] = own / (calibre + own)
        results[f"images_share_{cores}"] = r
        line = (f"image-heavy book, {cores} cores: ebook-convert {calibre:.3f} s, tavrel's own "
                f"{r['tavrel_own_s'] * 1000:.0f} ms = {100 * r['tavrel_own_share']:.2f} % of the run")
        if "baseline_own_s" in r:
            line += (f"; baseline {r['baseline_own_s'] * 1000:.0f} ms = "
                     f"{100 * r['baseline_own_share']:.2f} %")
        lines.append(line)
    if (out / "largest-images.txt").exists():
        largest = int((out / "largest-images.txt").read_text())
        by_cores = {}
        for path in sorted(out.glob("rss-images-cores-*-tavrel.time")):
            cores = int(path.name.split("-")[3])
            base = out / path.name.replace("-tavrel.", "-baseline.")
            by_cores[cores] = {"tavrel_kb": rss_kb(path),
                               "baseline_kb": rss_kb(base) if base.exists() else None}
        results["images_rss_by_cores"] = {"largest_member_bytes": largest, **by_cores}
        lines.append("image-heavy book, peak RSS by cores (limit 64 MB + its largest member, "
                     f"{64 + largest / MB:.1f} MB): " + ", ".join(
                         f"{c}: {r['tavrel_kb'] / 1024:.0f} MB"
                         + (f" (baseline {r['baseline_kb'] / 1024:.0f})" if r["baseline_kb"] else "")
                         for c, r in sorted(by_cores.items())))
    for jobs in ("1", "auto"):
        path = out / f"library-j{jobs}.json"
        if not path.exists():
            continue
        t = means(path)
        r = {"tavrel_s": t["tavrel"][0]}
        line = f"library of {(out / 'library-books.txt').read_text().strip()} books, -j {jobs}: tavrel {r['tavrel_s']:.2f} s"
        if "baseline" in t:
            r.update({"baseline_s": t["baseline"][0], "over_baseline": t["tavrel"][0] / t["baseline"][0]})
            line += f", baseline {r['baseline_s']:.2f} s: {r['over_baseline']:.2f} x"
        results[f"library_j{jobs}"] = r
        lines.append(line)
    (out / "results.json").write_text(json.dumps(results, indent=2) + "\n")
    (out / "summary.txt").write_text("\n".join(lines) + "\n")
    print("\n".join(lines))

    if shutil.which("gnuplot") and bars:
        data = out / "chart.dat"
        data.write_text("".join(f'"{label}" {value}\n' for label, value in bars))
        rss = out / "rss.dat"
        rss.write_text("".join(
            f'"{label}" {r["tavrel"] / 1024} {r.get("baseline", 0) / 1024}\n'
            for label, r in memory))
        height = 940 if memory else 520
        script = f"""
set terminal pngcairo size 1100,{height} font "DejaVu Sans,10"
set output "{out / 'chart.png'}"
set multiplot layout {2 if memory else 1},1
set title "tavrel, ebook-convert and pandoc: median wall time (s, log scale)"
set style data histograms
set style fill solid 0.8 border -1
set boxwidth 0.7
set logscale y
set grid ytics
set ylabel "seconds"
set xtics noenhanced font ",8"
unset key
plot "{data}" using 2:xtic(1) linecolor rgb "#3a6ea5"
"""
        if memory:
            script += f"""
set title "peak RSS by book (MB, log scale): tavrel, and the baseline where measured"
set ylabel "MB"
set key top left
set style histogram clustered gap 1
plot "{rss}" using 2:xtic(1) title "tavrel" linecolor rgb "#3a6ea5", \\
     "" using 3 title "baseline" linecolor rgb "#c0504d"
"""
        script += "unset multiplot\n"
        subprocess.run(["gnuplot"], input=script.encode(), check=True)


if __name__ == "__main__":
    main(sys.argv[1])
