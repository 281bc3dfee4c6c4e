#!/usr/bin/env python3
"""The benchmark suite in one run: every pair side by side, printed as one table of ratios.

    bench/run_all.py [BUILD_DIR] [--quick] [--desktop]

Pairs (each measured in this run, alternating the two sides, median of the repeats):
  - the arena on this engine vs the peer script on a general-purpose engine (godot3-server,
    an optional benchmark package of scripts/setup.sh), N = 10, 50, 200;
  - physics: the component layer (engine frame + physics system) and the world wrapper vs the
    library straight; rays and overlaps;
  - navigation: the crowd wrapper vs the library straight;
  - preference writes vs rewriting a whole JSON file, at equal durability (crash-safe, power-safe);
  - the headless runner's multiple of real time: shipped content, and copies of it whose waves
    hold 10, 50 and 200 enemies;
  - the 200-enemy wave frame;
  - with --desktop, the desktop game's frame rate and memory (bench/apps/desktop_bench.sh).
The machine is shared: figures move with its load, ratios much less.
"""
import copy
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
args = [a for a in sys.argv[1:] if not a.startswith("--")]
QUICK = "--quick" in sys.argv
BUILD = os.path.abspath(args[0] if args else os.path.join(ROOT, "build", "release"))
REPEATS = 1 if QUICK else 3
PEER_DIR = os.environ.get("QM_PEER_DIR", os.path.join(os.path.dirname(ROOT), "..", "shared", "peer"))
if not os.path.isdir(PEER_DIR):
    PEER_DIR = "/work/shared/peer"

rows = []  # (what, ours, theirs, ratio text, target)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw).stdout


def field(text, name):
    m = re.search(name + r"=([0-9.]+)", text)
    return float(m.group(1)) if m else None


def gbench(binary, pattern):
    """Google Benchmark real times (us) by name."""
    out = run([os.path.join(BUILD, binary), "--benchmark_filter=" + pattern, "--benchmark_format=json"])
    try:
        data = json.loads(out[out.index("{"):])
    except ValueError:
        return {}
    times = {}
    for b in data.get("benchmarks", []):
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]
        times[b["name"].split("/")[0]] = b["real_time"] * scale
    return times


def median_pairs(fn, repeats=REPEATS):
    results = [fn() for _ in range(repeats)]
    return {k: statistics.median(r[k] for r in results if r.get(k) is not None)
            for k in results[0] if any(r.get(k) is not None for r in results)}


def arena(tmp):
    peer = shutil.which("godot3-server")
    for n in (10, 50, 200):
        data = os.path.join(tmp, "arena%d.json" % n)
        frames = "300" if QUICK else "600"
        run([os.path.join(BUILD, "bench/engine/arena/bench_arena"), str(n), "60", "--export", data])

        def once():
            ours = field(run([os.path.join(BUILD, "bench/engine/arena/bench_arena"), str(n), frames]), "us_per_frame")
            theirs = None
            if peer:
                out = run([peer, "--no-window", "--fixed-fps", "60", "--path", PEER_DIR, "-s", "arena.gd", "--",
                           data, frames], timeout=900)
                theirs = field(out, "us_per_frame")
            return {"ours": ours, "peer": theirs}

        m = median_pairs(once)
        ratio = "%.2fx faster" % (m["peer"] / m["ours"]) if m.get("peer") else "peer not installed"
        rows.append(("arena N=%d, us/frame" % n, m["ours"], m.get("peer"), ratio, ">= 3x"))


def physics():
    m = median_pairs(lambda: gbench("bench/engine/physics/bench_physics", "."))
    raw = m.get("BM_Step_RawBullet")
    rows.append(("physics step, component layer vs raw, us", m.get("BM_Step_Components"), raw,
                 "%.2fx raw" % (m["BM_Step_Components"] / raw), "<= 1.2x"))
    rows.append(("physics step, world wrapper vs raw, us", m.get("BM_Step_Wrapper"), raw,
                 "%.2fx raw" % (m["BM_Step_Wrapper"] / raw), ""))
    rows.append(("1000 rays, wrapper vs raw, us", m.get("BM_1000Raycasts_Wrapper"), m.get("BM_1000Raycasts_RawBullet"),
                 "%.2fx raw" % (m["BM_1000Raycasts_Wrapper"] / m["BM_1000Raycasts_RawBullet"]), ""))
    rows.append(("1000 sphere overlaps, wrapper vs raw, us", m.get("BM_1000Overlaps_Wrapper"),
                 m.get("BM_1000Overlaps_RawBullet"),
                 "%.2fx raw" % (m["BM_1000Overlaps_Wrapper"] / m["BM_1000Overlaps_RawBullet"]), ""))


def navigation():
    m = median_pairs(lambda: gbench("bench/engine/navigation/bench_navigation", "Crowd"))
    rows.append(("crowd of 50, wrapper vs raw, us", m.get("BM_CrowdUpdate50_Wrapper"), m.get("BM_CrowdUpdate50_RawDetour"),
                 "%.2fx raw" % (m["BM_CrowdUpdate50_Wrapper"] / m["BM_CrowdUpdate50_RawDetour"]), ""))


def storage():
    # The two sides alternate inside one benchmark (the disk's flush cost swings too much between
    # separate ones); each repeat gives both medians, and the table takes the median of each.
    def paired():
        out = run([os.path.join(BUILD, "bench/engine/storage/bench_storage"),
                   "--benchmark_filter=Paired|DiskFlush", "--benchmark_format=json"])
        try:
            data = json.loads(out[out.index("{"):])
        except ValueError:
            return {}
        got = {}
        for b in data.get("benchmarks", []):
            for k in ("store_median_us", "rewrite_median_us", "floor_median_us", "median_us"):
                if k in b:
                    got[b["name"] + ":" + k] = b[k]
        return got

    m = median_pairs(paired)
    for kind, target in (("CrashSafe", ">= 10x"), ("PowerSafe", ">= 5x")):
        ours = m.get("BM_PairedWrite_%s:store_median_us" % kind)
        theirs = m.get("BM_PairedWrite_%s:rewrite_median_us" % kind)
        label = "crash-safe" if kind == "CrashSafe" else "power-safe"
        rows.append(("pref write, %s: store vs rewrite, us" % label, ours, theirs,
                     "%.1fx faster" % (theirs / ours) if ours and theirs else "n/a", target))
    # The floor measured in turn with the power-safe pair is the one that store write meets.
    flush = m.get("BM_PairedWrite_PowerSafe:floor_median_us") or m.get("BM_DiskFlush:median_us")
    ours = m.get("BM_PairedWrite_PowerSafe:store_median_us")
    rows.append(("power-safe store write vs one 4 KiB overwrite + fdatasync (floor), us", ours, flush,
                 "%.2fx the floor" % (ours / flush) if ours and flush else "n/a", ""))


def wave_content(tmp, count):
    """A copy of the shipped content whose every wave holds `count` enemies: each wave's enemies
    (with their patrol and cover points) are repeated a little further back until there are enough."""
    dst = os.path.join(tmp, "content-%d" % count)
    shutil.copytree(os.path.join(ROOT, "content"), dst)
    path = os.path.join(dst, "scenes", "Level.json")
    scene = json.load(open(path))
    counts = {}

    def ids_in(o, out):
        if isinstance(o, dict):
            if "id" in o:
                out.add(o["id"])
            for v in o.values():
                ids_in(v, out)
        elif isinstance(o, list):
            for v in o:
                ids_in(v, out)

    def rename(o, ids, suffix):
        if isinstance(o, dict):
            return {k: (v + suffix if k == "id" else rename(v, ids, suffix)) for k, v in o.items()}
        if isinstance(o, list):
            return [rename(v, ids, suffix) for v in o]
        if isinstance(o, str) and o in ids:
            return o + suffix
        return o

    def visit(o):
        if isinstance(o, dict):
            kids = o.get("children", [])
            enemies = [c for c in kids if "enemies/" in c.get("prefab", "")]
            if o.get("id") and enemies and re.match(r"L\d+_W\d+$", o["id"]):
                original = list(kids)
                ids = set()
                ids_in(original, ids)
                out, made, copy_no = list(original), len(enemies), 0
                while made < count:
                    copy_no += 1
                    suffix = "_c%d" % copy_no
                    dx = 1.2 * ((copy_no + 1) // 2) * (1 if copy_no % 2 else -1)
                    dz = 1.5 * ((copy_no + 1) // 2)
                    for c in original:
                        if made >= count and "enemies/" in c.get("prefab", ""):
                            continue
                        c2 = rename(copy.deepcopy(c), ids, suffix)
                        if "name" in c2:
                            c2["name"] += suffix
                        if "position" in c2:
                            c2["position"] = [c2["position"][0] + dx, c2["position"][1], c2["position"][2] + dz]
                        if "enemies/" in c.get("prefab", ""):
                            made += 1
                        out.append(c2)
                o["children"] = out
                counts[o["id"]] = made
            for v in o.values():
                visit(v)
        elif isinstance(o, list):
            for v in o:
                visit(v)

    visit(scene)

    def fix_counts(o):
        if isinstance(o, dict):
            if "Waves" in o and "wavesObject" in o:
                for wave, wid in zip(o["Waves"], o["wavesObject"]):
                    if wid in counts:
                        wave["noOfEnemies"] = counts[wid]
            for v in o.values():
                fix_counts(v)
        elif isinstance(o, list):
            for v in o:
                fix_counts(v)

    fix_counts(scene)
    json.dump(scene, open(path, "w"), indent=1)
    return dst


def runner(tmp):
    sim = os.path.join(BUILD, "apps/quillmoor-sim/quillmoor-sim")
    cases = [("shipped content", None, 300 if QUICK else 600, ">= 1000x")]
    for n, target in ((10, ">= 500x"), (50, ""), (200, "")):
        cases.append(("%d-enemy waves" % n, wave_content(tmp, n), 60 if QUICK else 120, target))
    for name, content, seconds, target in cases:
        def once():
            cmd = [sim, "--autoplay", "--max-seconds", str(seconds)]
            if content:
                cmd += ["--content", content]
            start = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            return {"x": seconds / (time.perf_counter() - start)}
        m = median_pairs(once)
        rows.append(("runner, %s (%d s played), x real time" % (name, seconds), m["x"], None, "%.0fx" % m["x"], target))


def wave_frame():
    for n in (10, 50, 200):
        key = "BM_EnemyWaveFrame"
        out = run([os.path.join(BUILD, "bench/game/enemies/bench_game_enemies"),
                   "--benchmark_filter=%s/%d$" % (key, n), "--benchmark_format=json"])
        try:
            t = json.loads(out[out.index("{"):])["benchmarks"][0]["real_time"]
        except (ValueError, IndexError, KeyError):
            continue
        rows.append(("wave frame, %d enemies, us" % n, t, None, "%.3f ms" % (t / 1000), "<= 0.3 ms" if n == 200 else ""))


def desktop():
    out = run([os.path.join(ROOT, "bench/apps/desktop_bench.sh"), BUILD], timeout=600)
    for line in out.splitlines():
        if line.strip():
            rows.append(("desktop: " + line.strip(), None, None, "", ""))


def main():
    tmp = tempfile.mkdtemp(prefix="qm-bench-")
    try:
        arena(tmp)
        physics()
        navigation()
        storage()
        runner(tmp)
        wave_frame()
        if "--desktop" in sys.argv:
            desktop()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    fmt = lambda v: "" if v is None else ("%.1f" % v)
    print("| measure | ours | other side | ratio | target |")
    print("|---|---:|---:|---|---|")
    for what, ours, theirs, ratio, target in rows:
        print("| %s | %s | %s | %s | %s |" % (what, fmt(ours), fmt(theirs), ratio, target))
    load = open("/proc/loadavg").read().split()[:3]
    print("\nload average during the run: %s; %s" % (" ".join(load), time.strftime("%Y-%m-%d %H:%M")))


if __name__ == "__main__":
    main()
