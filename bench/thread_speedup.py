#!/usr/bin/env python3
"""How well a job would use T cores: the tool run with OMP_NUM_THREADS=T,
each thread's CPU time read while it runs, and the modeled speedup, the
threads' CPU time summed over the busiest thread's. On a machine with fewer
cores than T the threads take turns, but each one's CPU time is what it
would spend on a core of its own: with T cores the job would take at least
as long as its busiest thread. So the figure is an upper bound on what T
cores give: it leaves out what they share (memory bandwidth, caches, the
runtime's locks) and is a model, not a run on T cores.

Waiting threads must not burn CPU time, or they would count as work:
OMP_WAIT_POLICY=PASSIVE is set for every run. The outputs must be the same
bytes for every T.

    bench/thread_speedup.py [--binary build/quilbex] [--threads 1,2,3,...]
                            [--runs N] [JOB ...]    (default: 2 4194304 /turbo)
"""
import argparse
import glob
import os
import subprocess
import time

from check_cost import cpu_model

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_THREADS = "1,2,3,4,6,8,12,16,17,24,32,48,64"


def thread_seconds(tid_dir):
    """A thread's CPU time so far: the scheduler's own sum in the sched file
    (milliseconds, to the nanosecond), else schedstat's nanoseconds where the
    kernel counts them, else the clock ticks of user and system time."""
    try:
        with open(os.path.join(tid_dir, "sched")) as sched:
            for line in sched:
                if line.startswith("se.sum_exec_runtime"):
                    return float(line.split(":")[1]) / 1e3
    except (OSError, ValueError):
        pass
    try:
        with open(os.path.join(tid_dir, "schedstat")) as stat:
            nanoseconds = int(stat.read().split()[0])
        if nanoseconds > 0:  # 0 where the kernel does not count them
            return nanoseconds / 1e9
    except (OSError, ValueError, IndexError):
        pass
    try:
        with open(os.path.join(tid_dir, "stat")) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return None


def run(binary, job, threads, interval):
    """Runs the job once; returns its output, wall time and the CPU seconds
    of each of its threads, as last read before it ended."""
    environment = dict(os.environ, OMP_NUM_THREADS=str(threads), OMP_WAIT_POLICY="PASSIVE")
    start = time.perf_counter()
    child = subprocess.Popen([binary] + job, stdout=subprocess.PIPE, env=environment)
    seen = {}
    output = []
    # The output is read on the side so that a long result cannot stall the
    # tool on a full pipe.
    os.set_blocking(child.stdout.fileno(), False)
    while child.poll() is None:
        for tid_dir in glob.glob(f"/proc/{child.pid}/task/*"):
            seconds = thread_seconds(tid_dir)
            if seconds is not None:
                seen[os.path.basename(tid_dir)] = seconds
        chunk = child.stdout.read()
        if chunk:
            output.append(chunk)
        time.sleep(interval)
    rest = child.stdout.read()
    if rest:
        output.append(rest)
    wall = time.perf_counter() - start
    if child.returncode != 0:
        raise SystemExit(f"{' '.join(job)} with {threads} threads: exit code {child.returncode}")
    calling = seen.pop(str(child.pid), 0.0)
    return b"".join(output), wall, calling, sorted(seen.values(), reverse=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "quilbex"))
    parser.add_argument("--threads", default=DEFAULT_THREADS, help="team sizes, comma-separated")
    parser.add_argument("--runs", type=int, default=1, help="runs a team size; the best speedup is shown")
    parser.add_argument("--interval", type=float, default=0.01, help="seconds between readings")
    parser.add_argument("job", nargs="*", default=["2", "4194304", "/turbo"])
    options = parser.parse_args()
    print(f"CPU: {cpu_model()}; {os.cpu_count()} logical CPUs; job: quilbex {' '.join(options.job)}")
    print("Modeled: each thread's CPU time stands for its wall time on a core of its own.")
    print(f"{'threads':>7} {'wall s':>8} {'CPU s':>8} {'busiest s':>9} {'speedup':>8} {'/ T':>6} {'calling s':>9}   busiest others, CPU s")
    reference = None
    for threads in [int(t) for t in options.threads.split(",")]:
        best = None
        for _ in range(options.runs):
            output, wall, calling, others = run(options.binary, options.job, threads, options.interval)
            seconds = sorted(others + [calling], reverse=True)
            if reference is None:
                reference = output
            elif output != reference:
                raise SystemExit(f"{threads} threads: the output differs from the first run's")
            speedup = sum(seconds) / seconds[0]
            if best is None or speedup > best[0]:
                best = (speedup, wall, calling, others, seconds)
        speedup, wall, calling, others, seconds = best
        busiest = " ".join(f"{s:.3f}" for s in others[:5])
        print(f"{threads:>7} {wall:>8.2f} {sum(seconds):>8.2f} {seconds[0]:>9.3f} {speedup:>8.2f} "
              f"{speedup / threads:>6.2f} {calling:>9.3f}   {busiest}{' ...' if len(others) > 5 else ''}")


if __name__ == "__main__":
    main()
