#!/usr/bin/python3
"""Times the whole job on the benchmark tables, phase by phase, with the
peak memory of the process.

    /usr/bin/python3 bench/run_bench.py [--binary PATH] [--data DIR] [--runs N]

The tables are generated into DIR (default $TMPDIR/cnm-bench-data) by
make_data.py when missing, and copied into a fresh scratch directory for
every run (the job changes as.dbf). Phases are told apart by the files the
process holds open, polled every millisecond from /proc:

    copy          pkwiu_cn.dbf -> pkwiucn.dbf
    normalise     the codes of pkwiucn.dbf reduced to digits
    index         pkwiucn.ntx built and opened again
    matching      the products of as.dbf sought in the index
    total         start until the result lines are printed

The job then waits ten seconds for a key; the run is ended as soon as the
result lines are out. Peak memory is the process's high-water mark of
resident memory (VmHWM) at that moment.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def open_files(pid):
    names = set()
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                names.add(os.path.basename(os.readlink(f"/proc/{pid}/fd/{fd}")))
            except OSError:
                pass
    except OSError:
        pass
    return names


def peak_memory_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def phase_of(files):
    if "as.dbf" in files:
        return "matching"
    if "pkwiucn.ntx" in files:
        return "index"
    if "pkwiu_cn.dbf" in files:
        return "copy"
    if "pkwiucn.dbf" in files:
        return "normalise"
    return None


def run_once(binary, data):
    work = tempfile.mkdtemp(prefix="cnm-bench-")
    try:
        for name in ("pkwiu_cn.dbf", "as.dbf"):
            shutil.copy(os.path.join(data, name), os.path.join(work, name))
        lines = []
        done = threading.Event()
        start = time.monotonic()
        proc = subprocess.Popen([binary], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)

        def reader():
            for raw in proc.stdout:
                lines.append(raw.decode("latin-1").rstrip())
                if raw.startswith(b"NIEtrafone"):
                    done.set()
            done.set()

        threading.Thread(target=reader, daemon=True).start()
        seen = {}  # phase -> (first, last) time
        peak = 0
        while not done.is_set():
            now = time.monotonic() - start
            phase = phase_of(open_files(proc.pid))
            if phase:
                first, _ = seen.get(phase, (now, now))
                seen[phase] = (first, now)
            try:
                peak = max(peak, peak_memory_kb(proc.pid))
            except OSError:
                break
            time.sleep(0.001)
        total = time.monotonic() - start
        try:
            peak = max(peak, peak_memory_kb(proc.pid))
        except OSError:
            pass
        proc.kill()
        proc.wait()
        return total, seen, peak, [l for l in lines if l]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "cnmapper"))
    parser.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "cnm-bench-data"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not all(os.path.exists(os.path.join(args.data, n)) for n in ("pkwiu_cn.dbf", "as.dbf")):
        print(f"generating the tables in {args.data} ...", flush=True)
        subprocess.run([sys.executable, os.path.join(ROOT, "bench", "make_data.py"), args.data], check=True)
    order = ["copy", "normalise", "index", "matching"]
    for run in range(1, args.runs + 1):
        total, seen, peak, lines = run_once(args.binary, args.data)
        starts = [seen[p][0] for p in order if p in seen] + [total]
        parts = []
        for i, p in enumerate([p for p in order if p in seen]):
            parts.append(f"{p} {starts[i + 1] - starts[i]:.2f}s")
        print(f"run {run}: total {total:.2f}s ({', '.join(parts)}), peak memory {peak / 1024:.1f} MB; "
              f"{' / '.join(lines)}", flush=True)


if __name__ == "__main__":
    main()
