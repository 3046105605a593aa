"""Running the two programs on every query, in parallel, with a hard per-run time-out.

Each run is one child process in its own session, so a time-out kills the
whole process group: the front solver and any approximate solver it started.
Which component answered a front-solver run is told by a wrapper: the front
solver finds the approximate solver on PATH, and PATH points at a folder whose
`norra` is a two-line shell script that touches a per-run marker file and then
execs the real program with its arguments untouched ("$@"). Both the marker
path and the real program's path reach the script through the environment, so
no path is ever pasted into script text.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass

import af as aflib

WRAPPER = """#!/bin/sh
: > "$EVAL_NORRA_MARKER" || exit 127
exec "$EVAL_REAL_NORRA" "$@"
"""


@dataclass(frozen=True)
class Config:
    name: str         # label used in tables, e.g. "vo-time1"
    program: str      # "norra" or "vash-orvix"
    extra: tuple = ()  # option words added after the query options


def parse_front_config(text):
    """'limit=10', 'time=0', 'mode=1,limit=3', 'limit=10,sound=1' or any comma-joined mix -> Config for the
    front solver."""
    words, label = [], []
    for item in text.split(","):
        key, _, value = item.partition("=")
        option = {"limit": "-limit", "time": "-time-limit", "mode": "-mode", "sound": "-sound"}.get(key)
        if option is None or not value.lstrip("-").isdigit():
            raise ValueError(f"--front-configs: cannot read {item!r} (use limit=N, time=S, mode=M, sound=K, comma-joined)")
        words += [option, value]
        label.append(f"{key}{value}")
    return Config("vo-" + "-".join(label), "vash-orvix", tuple(words))


@dataclass
class RunResult:
    file: str
    problem: str
    arg: int
    config: str
    answer: str       # "YES", "NO" or "" when unanswered
    expected: str
    seconds: float    # wall time of the whole run
    decided_by: str   # grounded / search / network (baselines: grounded / default / majority)
    status: str       # ok, no_answer, notice, bad_output, error, signal, timeout
    detail: str = ""  # first line of standard error or of unexpected output


def classify_output(program, out, returncode):
    """(answer, status, detail) from a finished run's standard output and exit status.

    The approximate solver answers with exactly one line. The front solver
    prints its answer line, and one more empty line after a skeptical
    hand-over; a hand-over without an answer is a non-zero exit.
    """
    if returncode < 0:
        return "", "signal", f"killed by signal {-returncode}"
    if returncode != 0:
        return "", "error", f"exit status {returncode}"
    if out in ("YES\n", "NO\n") or (program == "vash-orvix" and out in ("YES\n\n", "NO\n\n")):
        return out.split("\n", 1)[0], "ok", ""
    if out.strip() == "":
        return "", "no_answer", ""
    if out.startswith("The problem ") and "only supported by the approximate version" in out:
        return "", "notice", out.strip()[:200]
    return "", "bad_output", out.strip().split("\n", 1)[0][:200]


class Runner:
    """Runs queries through the configured programs; one instance per evaluation."""

    def __init__(self, bin_dir, timeout, jobs, frameworks, labels):
        self.bin_dir = os.path.abspath(bin_dir)      # folder of vash-orvix and norra
        self.timeout = timeout                       # seconds before a run is killed
        self.jobs = jobs                             # runs in flight at once
        self.frameworks = frameworks                 # file name -> af.Framework
        self.labels = labels                         # file name -> grounded labelling
        self.work = tempfile.mkdtemp(prefix="evaluate-")  # wrapper folder and marker files
        self.active = set()                          # Popen objects still running
        self.lock = threading.Lock()                 # guards `active`
        self.stopping = False                        # set on interrupt: start nothing new
        for name in ("vash-orvix", "norra"):
            path = os.path.join(self.bin_dir, name)
            if not os.access(path, os.X_OK):
                raise FileNotFoundError(f"--bin-dir: {path} is missing or not executable")
        wrap_dir = os.path.join(self.work, "bin")
        os.mkdir(wrap_dir)
        wrapper = os.path.join(wrap_dir, "norra")
        with open(wrapper, "w") as handle:
            handle.write(WRAPPER)
        os.chmod(wrapper, 0o755)
        self.path_env = wrap_dir + os.pathsep + "/usr/bin:/bin"

    def close(self):
        """Removes the wrapper folder and any marker left by a killed run."""
        shutil.rmtree(self.work, ignore_errors=True)

    def _spawn(self, argv, env):
        """Runs argv to completion or time-out; returns (out, err, returncode, seconds, timed_out)."""
        start = time.monotonic()
        with self.lock:
            if self.stopping:
                return "", "", -signal.SIGINT, 0.0, False
            proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, env=env, start_new_session=True)
            self.active.add(proc)
        try:
            out, err = proc.communicate(timeout=self.timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            self._kill(proc)
            out, err = proc.communicate()
            timed_out = True
        finally:
            with self.lock:
                self.active.discard(proc)
        seconds = time.monotonic() - start
        return (out.decode("utf-8", "replace"), err.decode("utf-8", "replace"),
                proc.returncode, seconds, timed_out)

    @staticmethod
    def _kill(proc):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def run_one(self, query, config, index):
        """One query through one program configuration."""
        path = self.frameworks[query.file].path
        env = {"PATH": self.path_env, "LC_ALL": "C"}
        marker = None
        if config.program == "norra":
            argv = [os.path.join(self.bin_dir, "norra"), "-p", query.problem, "-a", str(query.arg), "-f", path]
        else:
            marker = os.path.join(self.work, f"started-{index}")
            env["EVAL_NORRA_MARKER"] = marker
            env["EVAL_REAL_NORRA"] = os.path.join(self.bin_dir, "norra")
            argv = [os.path.join(self.bin_dir, "vash-orvix"), "-p", query.problem, "-f", path,
                    "-a", str(query.arg), *config.extra]
        out, err, code, seconds, timed_out = self._spawn(argv, env)
        if timed_out:
            answer, status, detail = "", "timeout", f"killed after {self.timeout:g} s"
        else:
            answer, status, detail = classify_output(config.program, out, code)
            if status in ("error", "signal") and err.strip():
                detail += ": " + err.strip().split("\n", 1)[0][:200]
        framework = self.frameworks[query.file]
        label = self.labels[query.file]
        if config.program == "norra":
            decided = aflib.approx_verdict(query.problem, query.arg - 1, framework, label)
            decided_by = "grounded" if decided is not None else "network"
        else:
            started = os.path.exists(marker)
            if started:
                os.unlink(marker)
            if started:
                decided_by = "network"
            elif aflib.front_verdict(query.problem, query.arg - 1, framework, label) is not None:
                decided_by = "grounded"
            else:
                decided_by = "search"
        return RunResult(query.file, query.problem, query.arg, config.name, answer, query.expected,
                         seconds, decided_by, status, detail)

    def run_all(self, queries, configs):
        """Every (query, config) pair; returns the results in a stable order."""
        tasks = [(q, c) for q in queries for c in configs]
        # Interleave the expensive and the cheap runs so the progress rate is honest.
        order = sorted(range(len(tasks)), key=lambda i: (i * 2654435761) % (2 ** 32))
        results = [None] * len(tasks)
        progress = Progress(len(tasks))
        pool = ThreadPoolExecutor(max_workers=self.jobs)
        try:
            futures = {pool.submit(self.run_one, tasks[i][0], tasks[i][1], i): i for i in order}
            for future in as_completed(futures):
                result = future.result()
                results[futures[future]] = result
                progress.step(result.status)
        except BaseException:
            with self.lock:
                self.stopping = True
                for proc in list(self.active):
                    self._kill(proc)
            pool.shutdown(wait=True, cancel_futures=True)
            raise
        pool.shutdown(wait=True)
        progress.finish()
        return results


class Progress:
    """Progress on standard error: one rewritten line on a terminal, a line every 10 % otherwise."""

    def __init__(self, total):
        self.total = total                 # runs to make
        self.done = 0                      # runs finished
        self.timeouts = 0                  # runs killed by the time-out
        self.failed = 0                    # runs that ended in an error or a signal
        self.start = time.monotonic()      # when the first run was submitted
        self.tty = sys.stderr.isatty()     # rewrite one line, or print milestones
        self.last = 0.0                    # when the line was last written
        self.next_mark = 0.1               # next milestone fraction when not a terminal

    def step(self, status):
        self.done += 1
        self.timeouts += status == "timeout"
        self.failed += status in ("error", "signal")
        now = time.monotonic()
        if self.tty and (now - self.last >= 0.2 or self.done == self.total):
            self.last = now
            sys.stderr.write("\r" + self._line(now))
            sys.stderr.flush()
        elif not self.tty and self.done >= self.next_mark * self.total:
            self.next_mark += 0.1
            sys.stderr.write(self._line(now) + "\n")
            sys.stderr.flush()

    def _line(self, now):
        elapsed = now - self.start
        eta = elapsed / self.done * (self.total - self.done) if self.done else 0.0
        return (f"evaluate: {self.done}/{self.total} runs ({100 * self.done / max(self.total, 1):.0f}%), "
                f"{self.timeouts} timeouts, {self.failed} failed, {elapsed:.0f} s elapsed, ~{eta:.0f} s left")

    def finish(self):
        if self.tty and self.total:
            sys.stderr.write("\n")
            sys.stderr.flush()
