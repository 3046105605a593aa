"""Tables and plots from the per-run results.

Accuracy is correct / answered; a run that timed out, failed or printed no
answer counts as unanswered, never as wrong, so accuracy must always be read
together with the answered share beside it.
"""

import csv
import gzip
import math
import statistics
from collections import defaultdict

import af as aflib

RUN_COLUMNS = ("file", "problem", "arg", "config", "answer", "expected", "seconds",
               "decided_by", "status", "detail")
SUMMARY_COLUMNS = ("subset", "problem", "config", "queries", "answered", "correct", "accuracy",
                   "answered_share", "false_yes", "false_no", "unanswered", "timeouts",
                   "by_grounded", "by_search", "by_network", "median_s", "max_s", "mean_s")
ALL = "all"  # problem label of the rows pooled over every problem


def write_runs(path, results):
    """Every run, one row each; gzip-compressed when the name ends in .gz."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "wt", newline="", encoding="utf-8") as handle:
        writer = csv.writer(handle, lineterminator="\n")
        writer.writerow(RUN_COLUMNS)
        for r in results:
            seconds = "" if math.isnan(r.seconds) else f"{r.seconds:.4f}"
            writer.writerow([r.file, r.problem, r.arg, r.config, r.answer, r.expected, seconds,
                             r.decided_by, r.status, r.detail])


def summarise(rows):
    """Metrics of one group of runs (one subset, problem and config)."""
    total = len(rows)
    answered = [r for r in rows if r.answer]
    correct = sum(r.answer == r.expected for r in answered)
    times = sorted(r.seconds for r in rows if not math.isnan(r.seconds))
    share = (lambda k: sum(r.decided_by == k for r in rows) / total) if total else (lambda k: math.nan)
    return {
        "queries": total,
        "answered": len(answered),
        "correct": correct,
        "accuracy": correct / len(answered) if answered else math.nan,
        "answered_share": len(answered) / total if total else math.nan,
        "false_yes": sum(r.answer == "YES" and r.expected == "NO" for r in answered),
        "false_no": sum(r.answer == "NO" and r.expected == "YES" for r in answered),
        "unanswered": total - len(answered),
        "timeouts": sum(r.status == "timeout" for r in rows),
        "by_grounded": share("grounded"),
        "by_search": share("search"),
        "by_network": share("network"),
        "median_s": statistics.median(times) if times else math.nan,
        "max_s": times[-1] if times else math.nan,
        "mean_s": statistics.fmean(times) if times else math.nan,
    }


def build_summary(results, undecided_keys, configs):
    """{(subset, problem, config): metrics} for subsets 'all' and 'undecided'."""
    groups = defaultdict(list)
    for r in results:
        subsets = ["all"] + (["undecided"] if (r.file, r.problem, r.arg) in undecided_keys else [])
        for subset in subsets:
            groups[(subset, r.problem, r.config)].append(r)
            groups[(subset, ALL, r.config)].append(r)
    summary = {}
    for subset in ("all", "undecided"):
        for problem in (*aflib.PROBLEMS, ALL):
            for config in configs:
                rows = groups.get((subset, problem, config))
                if rows:
                    summary[(subset, problem, config)] = summarise(rows)
    return summary


def _fmt(value, kind):
    if isinstance(value, float) and math.isnan(value):
        return "-"
    if kind == "pct":
        return f"{100 * value:.1f}%"
    if kind == "s":
        return f"{value:.3f}"
    return str(value)


def write_summary_csv(path, summary):
    with open(path, "w", newline="", encoding="utf-8") as handle:
        writer = csv.writer(handle, lineterminator="\n")
        writer.writerow(SUMMARY_COLUMNS)
        for (subset, problem, config), m in summary.items():
            cells = [subset, problem, config]
            for column in SUMMARY_COLUMNS[3:]:
                value = m[column]
                cells.append("" if isinstance(value, float) and math.isnan(value)
                             else (f"{value:.4f}" if isinstance(value, float) else value))
            writer.writerow(cells)


def _headline(summary, subset, configs, problems):
    lines = ["| problem | " + " | ".join(configs) + " |", "|---" * (len(configs) + 1) + "|"]
    for problem in problems:
        cells = []
        for config in configs:
            m = summary.get((subset, problem, config))
            if m is None:
                cells.append("")
                continue
            cell = _fmt(m["accuracy"], "pct")
            if m["answered"] < m["queries"]:
                cell += f" ({_fmt(m['answered_share'], 'pct')} ans.)"
            cells.append(cell)
        count = summary.get((subset, problem, configs[0]), {}).get("queries", 0)
        lines.append(f"| {problem} ({count}) | " + " | ".join(cells) + " |")
    return lines


def _detail(summary, subset, problem, configs):
    head = ("| config | accuracy | answered | false YES | false NO | unanswered (timeouts) "
            "| by grounded | by search | by network | median s | max s |")
    lines = [head, "|---" * 11 + "|"]
    for config in configs:
        m = summary.get((subset, problem, config))
        if m is None:
            continue
        lines.append(
            f"| {config} | {_fmt(m['accuracy'], 'pct')} | {_fmt(m['answered_share'], 'pct')} "
            f"| {m['false_yes']} | {m['false_no']} | {m['unanswered']} ({m['timeouts']}) "
            f"| {_fmt(m['by_grounded'], 'pct')} | {_fmt(m['by_search'], 'pct')} "
            f"| {_fmt(m['by_network'], 'pct')} | {_fmt(m['median_s'], 's')} | {_fmt(m['max_s'], 's')} |")
    return lines


def group_sections(results, undecided_keys, configs, groups, column):
    """Markdown tables of accuracy per value of a manifest column (e.g. family, size).

    `groups` maps file name -> {column: value}. Pooled over problems; one table
    for all queries and one for the grounded-undecided ones. Cells read
    "accuracy (answered/queries)".
    """
    cells = defaultdict(list)
    for r in results:
        value = groups.get(r.file, {}).get(column, "(unlisted)")
        cells[("all", value, r.config)].append(r)
        if (r.file, r.problem, r.arg) in undecided_keys:
            cells[("undecided", value, r.config)].append(r)
    values = sorted({k[1] for k in cells}, key=lambda v: (not v.isdigit(), int(v) if v.isdigit() else 0, v))
    titles = {"all": "all queries", "undecided": "grounded-undecided queries"}
    out = []
    for subset in ("all", "undecided"):
        out += ["", f"## Accuracy by {column}, {titles[subset]}, all problems pooled", "",
                f"| {column} | " + " | ".join(configs) + " |", "|---" * (len(configs) + 1) + "|"]
        for value in values:
            row = []
            for config in configs:
                rows = cells.get((subset, value, config))
                if not rows:
                    row.append("")
                    continue
                m = summarise(rows)
                row.append(f"{_fmt(m['accuracy'], 'pct')} ({m['answered']}/{m['queries']})")
            out.append(f"| {value} | " + " | ".join(row) + " |")
    return out


def write_markdown(path, summary, configs, header_lines, extra_sections=()):
    problems = [p for p in (*aflib.PROBLEMS, ALL) if any((s, p, c) in summary
                                                         for s in ("all",) for c in configs)]
    out = list(header_lines)
    titles = {"all": "all queries", "undecided": "queries the grounded verdict leaves open"}
    for subset in ("all", "undecided"):
        out += ["", f"## Accuracy (correct / answered), {titles[subset]}", ""]
        out += _headline(summary, subset, configs, problems)
    for problem in problems:
        out += ["", f"## {problem if problem != ALL else 'All problems pooled'}"]
        for subset in ("all", "undecided"):
            if not any((subset, problem, c) in summary for c in configs):
                continue
            count = summary.get((subset, problem, configs[0]), {}).get("queries", 0)
            out += ["", f"{titles[subset].capitalize()} ({count}):", ""]
            out += _detail(summary, subset, problem, configs)
    out += list(extra_sections)
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(out) + "\n")


def _plt():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def _grid(plt, count):
    cols = min(4, max(count, 1))
    rows = (count + cols - 1) // cols
    fig, axes = plt.subplots(rows, cols, figsize=(4.2 * cols, 3.4 * rows), squeeze=False)
    flat = [ax for row in axes for ax in row]
    for ax in flat[count:]:
        ax.set_visible(False)
    return fig, flat


def plot_accuracy_vs_budget(path, summary, configs, subset, title):
    """Accuracy per budget, one panel per problem.

    Every program configuration is a labelled category on the x axis, in the
    order the options gave them, with its mean wall time per query under its
    name: a time axis would stack the points on top of each other whenever
    the times fall in a narrow band. The front solver's time budgets, step
    budgets and combined budgets are joined as three lines; the approximate
    solver is one point; the baselines, which cost nothing, are horizontal
    lines.
    """
    plt = _plt()
    problems = [p for p in (*aflib.PROBLEMS, ALL) if any((subset, p, c) in summary for c in configs)]
    fig, axes = _grid(plt, len(problems))
    programs = [c for c in configs if c not in ("grounded-default", "majority")]
    series = {"time budget (-time-limit)": [c for c in programs if c.startswith("vo-time")],
              "step budget (-limit)": [c for c in programs if c.startswith("vo-limit")],
              "combined budgets": [c for c in programs if c.startswith("vo-") and not
                                   (c.startswith("vo-time") or c.startswith("vo-limit"))],
              "norra alone": [c for c in programs if c == "norra"]}
    styles = {"time budget (-time-limit)": "o-", "step budget (-limit)": "s-",
              "combined budgets": "^:", "norra alone": "D"}
    position = {c: i for i, c in enumerate(programs)}
    for ax, problem in zip(axes, problems):
        lowest = 100.0
        ticks = []
        for c in programs:
            m = summary.get((subset, problem, c))
            secs = "" if not m or math.isnan(m["mean_s"]) else f"\n{m['mean_s']:.3g} s"
            ticks.append(c + secs)
        for label, names in series.items():
            points = [(summary[(subset, problem, c)], c) for c in names if (subset, problem, c) in summary]
            points = [(m, c) for m, c in points if not math.isnan(m["accuracy"])]
            if not points:
                continue
            xs = [position[c] for _, c in points]
            ys = [100 * m["accuracy"] for m, _ in points]
            ax.plot(xs, ys, styles[label], label=label)
            lowest = min([lowest, *ys])
            for x, y, (m, _) in zip(xs, ys, points):
                # Accuracy over fewer queries than asked: say so on the point.
                share = "" if m["answered_share"] >= 0.995 else f" ({100 * m['answered_share']:.0f}% ans.)"
                ax.annotate(f"{y:.1f}{share}", (x, y), textcoords="offset points", xytext=(3, 3),
                            fontsize=7)
        for name, style in (("grounded-default", "--"), ("majority", ":")):
            m = summary.get((subset, problem, name))
            if m and not math.isnan(m["accuracy"]):
                ax.axhline(100 * m["accuracy"], linestyle=style, color="grey", label=name)
                lowest = min(lowest, 100 * m["accuracy"])
        # One scale per panel, topped at 100 %, so small gaps are not blown up into large ones.
        ax.set_ylim(max(0.0, lowest - 5.0), 100.5)
        ax.set_xticks(range(len(programs)))
        ax.set_xticklabels(ticks, fontsize=6, rotation=45, ha="right")
        ax.set_xlim(-0.5, len(programs) - 0.5)
        count = summary.get((subset, problem, configs[0]), {}).get("queries", 0)
        ax.set_title(f"{problem if problem != ALL else 'all problems'} ({count} queries)", fontsize=9)
        ax.set_xlabel("configuration (mean wall time per query)", fontsize=8)
        ax.set_ylabel("accuracy (%)", fontsize=8)
        ax.tick_params(axis="y", labelsize=7)
        ax.grid(True, axis="y", alpha=0.3)
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=6, fontsize=8)
    fig.suptitle(title, fontsize=11)
    fig.tight_layout(rect=(0, 0.05, 1, 0.96))
    fig.savefig(path, dpi=110)
    plt.close(fig)


def plot_confusion(path, results, configs, title):
    """Stacked bars per configuration: correct YES, correct NO, false YES, false NO, unanswered."""
    plt = _plt()
    counts = defaultdict(lambda: [0, 0, 0, 0, 0])
    for r in results:
        slot = (4 if not r.answer else
                0 if r.answer == r.expected == "YES" else
                1 if r.answer == r.expected == "NO" else
                2 if r.answer == "YES" else 3)
        counts[(r.problem, r.config)][slot] += 1
    problems = [p for p in aflib.PROBLEMS if any((p, c) in counts for c in configs)]
    fig, axes = _grid(plt, len(problems))
    names = ("correct YES", "correct NO", "false YES", "false NO", "unanswered")
    colours = ("#2b8a3e", "#69db7c", "#e03131", "#f08c00", "#adb5bd")
    for ax, problem in zip(axes, problems):
        rows = [c for c in configs if (problem, c) in counts]
        left = [0] * len(rows)
        for slot, (name, colour) in enumerate(zip(names, colours)):
            widths = [counts[(problem, c)][slot] for c in rows]
            ax.barh(rows, widths, left=left, color=colour, label=name)
            left = [a + b for a, b in zip(left, widths)]
        ax.invert_yaxis()
        ax.set_title(problem, fontsize=9)
        ax.set_xlabel("queries", fontsize=8)
        ax.tick_params(labelsize=7)
    handles, labels = axes[0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=5, fontsize=8)
    fig.suptitle(title, fontsize=11)
    fig.tight_layout(rect=(0, 0.05, 1, 0.96))
    fig.savefig(path, dpi=110)
    plt.close(fig)
