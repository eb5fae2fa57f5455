"""Summary of Google Benchmark results: per case the minimum over the repetitions and, for cases
named <case>/<text>/<variant>, the ratio of the variant "library" to every other variant."""
import collections
import json
import sys

minimum = {}
counters = {}
context = None
for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    context = context or data.get("context", {})
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).replace("/manual_time", "").replace("/iterations:1", "")
        time = b["real_time"]
        if name not in minimum or time < minimum[name][0]:
            minimum[name] = (time, b["time_unit"])
        extra = {k: v for k, v in b.items()
                 if k.endswith("%") or k.startswith("peak") or k.startswith("heap") or k.startswith("speedup")}
        if extra:
            counters.setdefault(name, []).append(extra)

groups = collections.OrderedDict()
for name in minimum:
    parts = name.split("/")
    if len(parts) == 3:
        groups.setdefault("/".join(parts[:2]), {})[parts[2]] = minimum[name]

print("| case | ratio library / baseline | library | baselines |")
print("|---|---|---|---|")
for group, variants in groups.items():
    if "library" not in variants:
        continue
    lib, unit = variants["library"]
    others = [(v, t) for v, (t, _) in variants.items() if v != "library"]
    ratios = ", ".join("%.2f× %s" % (lib / t, v) for v, t in others)
    base = ", ".join("%s %.4g %s" % (v, t, unit) for v, t in others)
    print("| %s | %s | %.4g %s | %s |" % (group, ratios, lib, unit, base))

print()
print("| benchmark | minimum |")
print("|---|---|")
for name, (time, unit) in minimum.items():
    parts = name.split("/")
    # names of no group, and those of groups without a variant "library" (no ratio above)
    if len(parts) != 3 or "library" not in groups["/".join(parts[:2])]:
        print("| %s | %.4g %s |" % (name, time, unit))
for name, runs in counters.items():
    for key in sorted(runs[0]):
        worst = max(run[key] for run in runs) if key.endswith("%") else runs[0][key]
        print("| %s %s | %.4g |" % (name, key, worst))
if context:
    print()
    print("Machine: %s CPUs at %s MHz, load %s; benchmark library built as %s" % (
        context.get("num_cpus"), context.get("mhz_per_cpu"),
        " ".join("%.1f" % x for x in context.get("load_avg", [])), context.get("library_build_type")))
