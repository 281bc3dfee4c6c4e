#!/usr/bin/python3
"""Campaign balance report: the bot plays every level for many seeds, one headless runner
process per (level, seed), scheduled by Dask distributed; per-level figures are read from the
traces and written to one self-contained HTML file with plots.

    scripts/balance.sh --seeds 8                      # every level, a local cluster, one worker per core
    scripts/balance.sh --levels 3 --seeds 2 --jobs 2  # the first three levels
    scripts/balance.sh --scheduler tcp://host:8786    # the same sweep on an existing cluster

Each run starts its level from a fresh installation (the stored "UnlockedLevels" set to it), with
the bot playing, and ends when the level is complete or after --max-seconds of game time. On a
cluster the runner and the content must exist at the same paths on every worker; traces never
leave the worker, only their figures do.
"""
import argparse
import base64
import html
import io
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


# ---- the content: levels, enemies, prices ----

def load_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def read_campaign(content):
    """Per level: enemies per wave and the enemies' starting health; and every upgrade price."""
    scene = load_json(content / "scenes" / "Level.json")
    prefabs = {}

    def prefab(path):
        if path not in prefabs:
            try:
                prefabs[path] = load_json(content / path)
            except (OSError, ValueError):
                prefabs[path] = {}
        return prefabs[path]

    def health_of(obj):
        """The CharacterHealth Health of an object (prefab value under the instance's overrides)."""
        health = None
        if "prefab" in obj:
            for c in prefab(obj["prefab"]).get("components", []):
                if c.get("type") == "CharacterHealth":
                    health = c.get("Health", 100)
        for c in obj.get("components", []):
            if c.get("type") == "CharacterHealth":
                health = c.get("Health", health if health is not None else 100)
        over = obj.get("overrides", {}).get("CharacterHealth", {})
        return over.get("Health", health)

    by_id, levels = {}, []

    def walk(obj):
        if "id" in obj:
            by_id[obj["id"]] = obj
        for c in obj.get("components", []):
            if c.get("type") == "EnemyManager":
                levels.extend(c.get("Level", []))
        for child in obj.get("children", []):
            walk(child)

    for obj in scene.get("objects", []):
        walk(obj)

    def enemies_under(obj, out):
        h = health_of(obj)
        if h is not None and "enemies/" in obj.get("prefab", ""):
            out.append(h)
        for child in obj.get("children", []):
            enemies_under(child, out)
        return out

    campaign = []
    for i, level in enumerate(levels):
        waves = [w.get("noOfEnemies", 0) for w in level.get("Waves", [])]
        root = by_id.get(level.get("levelObject"), {})
        health = enemies_under(root, [])
        campaign.append({"level": i + 1, "waves": waves, "enemies": sum(waves),
                         "enemy_health": sum(health), "mean_enemy_health": statistics.mean(health) if health else 0})

    prices = []

    def find_prices(node):
        if isinstance(node, dict):
            for k, v in node.items():
                if k == "costToUpgrade" and isinstance(v, list):
                    prices.extend(float(x) for x in v if isinstance(x, (int, float)))
                else:
                    find_prices(v)
        elif isinstance(node, list):
            for v in node:
                find_prices(v)

    for path in sorted(content.rglob("*.json")):
        try:
            find_prices(load_json(path))
        except (OSError, ValueError):
            pass
    return campaign, sorted(prices)


# ---- one run ----

def play_level(sim, content, level, seed, max_seconds, last):
    """Runs the bot on one level (1-based) with one seed; returns the figures of its trace.

    The level's coins are counted up and stored while the next level already plays, so a run
    goes on to the next level's end (or, after the last level, to the time limit)."""
    scenario = {"seed": seed, "autoplay": True,
                "prefs": {"StartCutScene": 6676, "UnlockedLevels": level - 1}}
    if not last:
        scenario["until"] = {"trace": {"kind": "design", "name": "MainMenu:Play:Level%d:Complete" % (level + 1)}}
    with tempfile.TemporaryDirectory(prefix="qm-balance-") as tmp:
        sc = Path(tmp) / "scenario.json"
        trace = Path(tmp) / "trace.jsonl"
        sc.write_text(json.dumps(scenario))
        args = [str(sim), "--scenario", str(sc), "--trace", str(trace), "--max-seconds", str(max_seconds)]
        if content:
            args += ["--content", str(content)]
        done = subprocess.run(args, capture_output=True, text=True)
        if done.returncode != 0:
            return {"level": level, "seed": seed, "error": (done.stderr or done.stdout).strip()[:300]}
        return figures(trace, level, seed)


def figures(trace_path, level, seed):
    name = "MainMenu:Play:Level%d" % level
    out = {"level": level, "seed": seed, "cleared": False, "time_to_clear": None, "shots": 0, "hits": 0, "headshots": 0,
           "damage_taken": 0.0, "deaths": 0, "retries": 0, "coins_earned": 0, "coins_spent": 0,
           "upgrades": 0, "failed_waves": []}
    begin, wave, coins, shot_frames = None, 0, None, set()
    after = False  # past this level's end: only its coins still count
    with open(trace_path, encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            kind = r.get("kind")
            if kind == "design" and r.get("name", "").endswith(":Complete") and r["name"] != name + ":Complete":
                break  # another level's end: its coins are its own
            if after and not (kind == "pref" and r.get("key") == "Coins"):
                continue
            if kind == "design":
                n = r.get("name", "")
                if n == name + ":Begin" and begin is None:
                    begin = r["t"]
                elif n.startswith(name + ":Wave") and n.endswith(":Begin"):
                    wave = int(n[len(name) + 5:].split(":")[0])
                elif n == name + ":Complete":
                    out["cleared"] = True
                    out["time_to_clear"] = r["t"] - (begin or 0)
                    after = True
                elif n == name + ":Fail":
                    out["deaths"] += 1
                    out["failed_waves"].append(wave)
                elif n == name + ":Fail:Retry":
                    out["retries"] += 1
                elif "Upgrade" in n:
                    out["upgrades"] += 1
            elif kind == "hit":
                if r.get("attacker") == "Player":
                    shot_frames.add(r["frame"])
                if r.get("attacker") == "Player" and r.get("target_tag") == "Enemy":
                    # A body-part record comes first, then the one forwarded to the enemy itself.
                    if r.get("target") == "Head":
                        out["headshots"] += 1
                    elif r.get("target") not in ("Body",):
                        out["hits"] += 1
                elif r.get("target_tag") == "Player":
                    out["damage_taken"] += float(r.get("damage", 0))
            elif kind == "pref" and r.get("key") == "Coins":
                value = int(r.get("value", 0))
                before = coins if coins is not None else 0
                if value > before:
                    out["coins_earned"] += value - before
                else:
                    out["coins_spent"] += before - value
                coins = value
    out["shots"] = len(shot_frames)
    out["last_wave"] = wave
    return out


# ---- the sweep ----

def sweep(args, runs):
    from distributed import Client, LocalCluster, as_completed

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        # Each task waits on a runner process, so threads are enough: one worker per core.
        cluster = LocalCluster(n_workers=args.jobs, threads_per_worker=1, processes=False,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        futures = [client.submit(play_level, args.sim, args.content, level, seed, args.max_seconds, last,
                                 key="level%d-seed%d" % (level, seed), pure=False) for level, seed, last in runs]
        results = []
        started = time.monotonic()
        for n, future in enumerate(as_completed(futures), 1):
            results.append(future.result())
            progress(n, len(futures), time.monotonic() - started)
        sys.stderr.write("\n")
        return results
    finally:
        client.close()
        if cluster:
            cluster.close()


def progress(done, total, seconds):
    width = 30
    filled = width * done // total
    sys.stderr.write("\r[%s%s] %d/%d runs, %.1f s" % ("#" * filled, "." * (width - filled), done, total, seconds))
    sys.stderr.flush()


# ---- the report ----

def per_level(results, key):
    levels = sorted({r["level"] for r in results})
    return levels, [[r[key] for r in results if r["level"] == lv and r.get(key) is not None] for lv in levels]


def mean(xs):
    return statistics.mean(xs) if xs else 0.0


def plots(results, campaign, prices):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    def png(fig):
        buf = io.BytesIO()
        fig.tight_layout()
        fig.savefig(buf, format="png", dpi=100)
        plt.close(fig)
        return buf.getvalue()

    out = {}
    levels, times = per_level(results, "time_to_clear")
    fig, ax = plt.subplots(figsize=(7, 3.6))
    if any(times):
        ax.boxplot([t or [0] for t in times], labels=[str(lv) for lv in levels])
    ax.set_xlabel("level")
    ax.set_ylabel("seconds to clear")
    ax.set_title("Time to clear per level (spread over seeds)")
    out["time_to_clear"] = ("Time to clear", png(fig))

    levels, damage = per_level(results, "damage_taken")
    fig, ax = plt.subplots(figsize=(7, 3.6))
    ax.bar([str(lv) for lv in levels], [mean(d) for d in damage], color="#c0504d",
           yerr=[statistics.pstdev(d) if len(d) > 1 else 0 for d in damage], capsize=4)
    ax.set_xlabel("level")
    ax.set_ylabel("damage taken (mean, sd)")
    ax.set_title("Damage the player takes per level")
    out["damage_taken"] = ("Damage taken", png(fig))

    levels, earned = per_level(results, "coins_earned")
    cumulative, total = [], 0.0
    for e in earned:
        total += mean(e)
        cumulative.append(total)
    fig, ax = plt.subplots(figsize=(7, 3.6))
    ax.plot(levels, cumulative, marker="o", label="coins earned (cumulative mean)")
    if prices:
        spent, acc = [], 0.0
        for p in prices:
            acc += p
            spent.append(acc)
        for i, s in enumerate(spent):
            ax.axhline(s, color="#999999", linewidth=0.8, linestyle="--",
                       label="upgrade prices (cumulative)" if i == 0 else None)
    else:
        ax.text(0.5, 0.5, "the content holds no upgrade prices yet", transform=ax.transAxes, ha="center",
                color="#666666")
    ax.set_xticks(levels)
    ax.set_xlabel("level")
    ax.set_ylabel("coins")
    ax.set_title("Coins earned against upgrade costs over the playthrough")
    ax.legend(loc="lower right")
    out["coins"] = ("Coins and upgrade costs", png(fig))

    fig, ax = plt.subplots(figsize=(7, 3.6))
    names = [str(c["level"]) for c in campaign]
    ax.bar(names, [c["enemy_health"] for c in campaign], color="#4f81bd", label="enemy health (sum)")
    ax.set_xlabel("level")
    ax.set_ylabel("enemy health")
    ax2 = ax.twinx()
    ax2.plot(names, [c["enemies"] for c in campaign], color="#f79646", marker="s", label="enemies")
    ax2.set_ylabel("enemies")
    ax2.set_ylim(bottom=0)
    ax.set_title("Enemy health and count by level")
    ax.legend(loc="upper left")
    ax2.legend(loc="upper right")
    out["enemies"] = ("Enemies by level", png(fig))

    fig, ax = plt.subplots(figsize=(7, 3.6))
    levels = sorted({r["level"] for r in results})
    fails = {}
    for r in results:
        for w in r.get("failed_waves", []):
            fails[(r["level"], w)] = fails.get((r["level"], w), 0) + 1
    uncleared = [sum(1 for r in results if r["level"] == lv and not r.get("cleared")) for lv in levels]
    ax.bar([str(lv) for lv in levels], uncleared, color="#9bbb59", label="runs not cleared")
    for i, lv in enumerate(levels):
        notes = ["wave %d: %d deaths" % (w, n) for (l2, w), n in sorted(fails.items()) if l2 == lv]
        stuck = {}
        for r in results:
            if r["level"] == lv and not r.get("cleared"):
                stuck[r.get("last_wave", 0)] = stuck.get(r.get("last_wave", 0), 0) + 1
        notes += ["stuck in wave %d: %d" % (w, n) for w, n in sorted(stuck.items())]
        if notes:
            ax.annotate("\n".join(notes), (i, uncleared[i]), textcoords="offset points", xytext=(0, 6),
                        ha="center", va="bottom", fontsize=8)
    ax.set_xlabel("level")
    ax.set_ylabel("runs")
    ax.set_ylim(bottom=0, top=max(uncleared + [1]) * 1.6 + 1)
    ax.set_title("Where the bot fails (deaths by wave, runs not cleared)")
    ax.legend(loc="upper right")
    out["failures"] = ("Where the bot fails", png(fig))
    return out


def table(results, campaign):
    rows = []
    keys = ["time_to_clear", "shots", "hits", "headshots", "damage_taken", "deaths", "retries", "coins_earned",
            "coins_spent", "upgrades"]
    for c in campaign:
        runs = [r for r in results if r["level"] == c["level"]]
        if not runs:
            continue
        cells = ["%d" % c["level"], "%d/%d" % (sum(1 for r in runs if r.get("cleared")), len(runs))]
        for k in keys:
            xs = [r[k] for r in runs if r.get(k) is not None]
            cells.append("%.1f" % mean(xs) if xs else "-")
        cells.append("%d" % c["enemies"])
        cells.append("%.0f" % c["enemy_health"])
        rows.append("<tr>" + "".join("<td>%s</td>" % html.escape(x) for x in cells) + "</tr>")
    head = ["level", "cleared", "seconds", "shots", "hits", "headshots", "damage taken", "deaths", "retries",
            "coins earned", "coins spent", "upgrades", "enemies", "enemy health"]
    return ("<table><tr>" + "".join("<th>%s</th>" % h for h in head) + "</tr>" + "".join(rows) + "</table>")


def write_report(path, results, campaign, prices, meta):
    figs = plots([r for r in results if "error" not in r], campaign, prices)
    errors = [r for r in results if "error" in r]
    parts = []
    for key, (title, data) in figs.items():
        parts.append('<figure><img data-plot="%s" alt="%s" src="data:image/png;base64,%s"><figcaption>%s</figcaption>'
                     "</figure>" % (key, html.escape(title), base64.b64encode(data).decode(), html.escape(title)))
    error_html = ""
    if errors:
        error_html = "<h2>Runs that failed</h2><ul>" + "".join(
            "<li>level %d, seed %d: %s</li>" % (r["level"], r["seed"], html.escape(r["error"])) for r in errors) + "</ul>"
    doc = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Quillmoor Ops: campaign balance</title>
<style>
body { font-family: sans-serif; margin: 2em; color: #222; }
table { border-collapse: collapse; margin: 1em 0; }
td, th { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: right; }
figure { display: inline-block; margin: 0.5em; }
figcaption { text-align: center; color: #555; }
</style></head>
<body>
<h1>Campaign balance</h1>
<p>%(meta)s</p>
<p>Shots count the bot's shots that struck something (the trace has no record of a shot into the
open); hits and headshots count those that struck an enemy. Figures are means over the seeds.</p>
%(table)s
%(plots)s
%(errors)s
<script>
// Marks whether every plot decoded, for people and for the browser test.
window.addEventListener("load", function () {
  var imgs = document.querySelectorAll("img[data-plot]"), ok = 0;
  imgs.forEach(function (i) { if (i.complete && i.naturalWidth > 0) ok++; });
  document.body.setAttribute("data-plots", ok + "/" + imgs.length);
});
</script>
</body></html>
""" % {"meta": html.escape(meta), "table": table(results, campaign), "plots": "\n".join(parts), "errors": error_html}
    Path(path).write_text(doc, encoding="utf-8")
    return figs


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--levels", type=int, help="the first N levels (default: every level of the content)")
    p.add_argument("--seeds", type=int, default=8, help="seeds per level (default 8)")
    p.add_argument("--first-seed", type=int, default=1)
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="local workers (default: one per core)")
    p.add_argument("--scheduler", help="address of a Dask scheduler to run the sweep on instead")
    p.add_argument("--sim", default=str(ROOT / "build" / "release" / "apps" / "quillmoor-sim" / "quillmoor-sim"))
    p.add_argument("--content", help="content directory (default: the project's)")
    p.add_argument("--max-seconds", type=float, default=180, help="real seconds a run may take (default 180)")
    p.add_argument("--out", default="balance-report.html")
    p.add_argument("--figures", help="also write the per-run figures as JSON here")
    p.add_argument("--plots-dir", help="also write each plot as a PNG file into this directory")
    args = p.parse_args(argv)

    content = Path(args.content) if args.content else ROOT / "content"
    if not Path(args.sim).is_file():
        p.error("--sim: no runner at %s (build the release preset first)" % args.sim)
    if args.jobs < 1 or args.seeds < 1:
        p.error("--jobs and --seeds must be at least 1")
    try:
        campaign, prices = read_campaign(content)
    except (OSError, ValueError) as e:
        p.error("%s: cannot read the campaign: %s" % (content, e))
    total = len(campaign)
    if args.levels is not None:
        if not 1 <= args.levels <= len(campaign):
            p.error("--levels: the content has %d levels" % len(campaign))
        campaign = campaign[:args.levels]
    last = total  # its run has no next level to wait for
    runs = [(c["level"], s, c["level"] == last) for c in campaign
            for s in range(args.first_seed, args.first_seed + args.seeds)]
    results = sweep(args, runs)
    results.sort(key=lambda r: (r["level"], r["seed"]))
    meta = "%d levels x %d seeds (seeds %d..%d), content %s" % (
        len(campaign), args.seeds, args.first_seed, args.first_seed + args.seeds - 1, content)
    figs = write_report(args.out, results, campaign, prices, meta)
    if args.figures:
        Path(args.figures).write_text(json.dumps(results, indent=1))
    if args.plots_dir:
        Path(args.plots_dir).mkdir(parents=True, exist_ok=True)
        for key, (_, data) in figs.items():
            (Path(args.plots_dir) / ("balance-%s.png" % key.replace("_", "-"))).write_bytes(data)
    failed = [r for r in results if "error" in r]
    print("balance: %s: %d plots, %d runs (%d failed)" % (args.out, len(figs), len(results), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
