#!/usr/bin/python3
"""Times the whole job against the reference program, side by side, on the
benchmark tables, and checks that both leave the same files.

    /usr/bin/python3 bench/run_bench.py [--binary PATH] [--data DIR] [--runs N]
                                        [--shape repeat|spread|both] [--large]
                                        [--only 100k|200k|1m|4m] [--per-prefix] [--report]
                                        [--wine [--windows-binary PATH]] [--count-reads]

For each data shape and size (100,000 x 200,000 and 1,000,000 x 2,000,000
rows; 4,000,000 x 8,000,000 as well with --large; --only picks one of them
or 200,000 x 500,000) the tables are generated
into DIR/SHAPE-SIZE (default DIR $TMPDIR/cnm-bench) by make_data.py when
missing, and copied into a fresh scratch directory for every run (both
programs change as.dbf), with the copy synced to disk before the program
starts; once it has ended, the files it left are digested and its folder
removed before the next program starts. The shapes:

    repeat   codes from the real list, so few distinct codes
    spread   about one distinct code per two correspondence rows, rows in
             random order

The job is the program as shipped, built in build/bench (optimised at link
time, no tests) unless --binary names another. The reference program
(reference.cpp, no engine code: the same observable work in the least time
we know, one binary search per product) is compiled with g++ into DIR on
first use; with --per-prefix a second one (reference_per_prefix.cpp, a
binary search per leading part of the code, as the job seeks) is timed too. Each run prints, for the job and the reference, the
time until the result lines are out, their ratio, the time per product, and
the job's peak private memory (RssAnon) and peak file-backed memory
(RssFile: pages of mapped files, the system's reclaimable cache), polled
every millisecond from /proc. On a busy machine the processor time of each
(user and system, also until the result lines) tells more than the clock.
The job then waits ten seconds for a key; it
is sent SIGTERM as soon as its result lines are out, which ends the run
cleanly with its tables closed. Then as.dbf and pkwiucn.dbf of the two runs
must be identical byte for byte (their SHA-256 digests equal).

With --report the job also runs a second time, with the match report
(--report FILE), on a copy of its own: its time, processor time and peak
private memory are printed beside those of the run without the report,
with their ratios; its tables must be the same as the first run's, and the
report must be in place with one line per product after its header.

With --wine the Windows build runs too, under Wine, in the same rounds as
the Linux build: the program as shipped for Windows, cross-compiled in
build/bench-windows unless --windows-binary names another, in a Wine prefix
of its own (made there on first use). One Wine server is started before the
first run and kept until the last one has ended, so that its start-up is
not counted as the program's. Each round prints its time beside the Linux
build's, their ratio, and its peak private memory (the RssAnon of the Wine
process, which holds Wine's own memory too); its tables must be those of
the Linux build, byte for byte. It is sent an interrupt (SIGINT: Wine's
Ctrl+C event, a clean cancel) once its result lines are out.

With --count-reads each program runs once more per size and shape, untimed,
under strace -f -c: per product, its positioned reads (pread64, preadv:
the engine's file reads, on both builds), its read calls (a stream's reads;
under Wine mostly the answers of the Wine server) and all its system calls
(under Wine those of the program's own process; the Wine server's are its
own).

With more than one run, the medians of the ratios close the output: one
run on a shared machine tells little.
"""
import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [("100k", 100_000, 200_000), ("1m", 1_000_000, 2_000_000)]
MIDDLE = ("200k", 200_000, 500_000)  # with --only alone
LARGE = ("4m", 4_000_000, 8_000_000)
POSITIONED_READS = ("pread64", "preadv", "preadv2")


def status_kb(pid, key):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return 0.0


def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


def run_program(argv, work, env=None, stop=signal.SIGTERM, group=False):
    """Runs a program in `work` with no terminal; returns (seconds until the
    result lines, peak RssAnon kB, peak RssFile kB, result lines, processor
    seconds until then). Once the result lines are out it is sent `stop`
    (with `group`, every process of its session is: a tracer and the
    program it runs)."""
    lines = []
    done = threading.Event()
    start = time.monotonic()
    proc = subprocess.Popen(argv, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, start_new_session=True, env=env)

    def reader():
        for raw in proc.stdout:
            lines.append(raw.decode("latin-1").rstrip())
            if raw.startswith(b"NIEtrafone"):
                done.set()
        done.set()

    threading.Thread(target=reader, daemon=True).start()
    anon = file_backed = 0
    while not done.is_set():
        anon = max(anon, status_kb(proc.pid, "RssAnon"))
        file_backed = max(file_backed, status_kb(proc.pid, "RssFile"))
        time.sleep(0.001)
    elapsed = time.monotonic() - start
    cpu = cpu_seconds(proc.pid)
    anon = max(anon, status_kb(proc.pid, "RssAnon"))
    file_backed = max(file_backed, status_kb(proc.pid, "RssFile"))
    if proc.poll() is None:
        if group:
            os.killpg(proc.pid, stop)
        else:
            proc.send_signal(stop)  # a break: the tables are closed
    try:
        proc.wait(timeout=120)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return elapsed, anon, file_backed, [l for l in lines if l], cpu


class Run:
    """What one program did: its times, memory, result lines, the digests
    of the files it leaves, and the lines of its report."""

    def __init__(self, result, digests, report_lines):
        self.seconds, self.anon, self.file_backed, self.lines, self.cpu = result
        self.digests = digests
        self.report_lines = report_lines


def file_digest(path):
    sha = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            sha.update(chunk)
    return sha.hexdigest()


class Program:
    """How to start one program: its command line before the arguments of a
    run, the environment, and the signal that ends its key wait."""

    def __init__(self, argv, env=None, stop=signal.SIGTERM):
        self.argv, self.env, self.stop = argv, env, stop


def timed_run(program, folder, args=(), report=False):
    """Runs a program on a fresh copy of the tables, synced to disk before it
    starts; its files are digested and its folder removed before the next
    program starts, so that each starts from the same state (on a virtual
    machine the folders of earlier runs, kept and read back, slowed the run
    after them)."""
    work = scratch_copy(folder)
    try:
        os.sync()
        result = run_program(program.argv + list(args), work, program.env, program.stop)
        digests = [file_digest(os.path.join(work, n)) for n in ("as.dbf", "pkwiucn.dbf")]
        report_file = os.path.join(work, "report.csv")
        report_lines = count_lines(report_file) if report and os.path.exists(report_file) else 0
        return Run(result, digests, report_lines)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def ensure_data(data, shape, label, rows, products):
    folder = os.path.join(data, f"{shape}-{label}")
    if not all(os.path.exists(os.path.join(folder, n)) for n in ("pkwiu_cn.dbf", "as.dbf")):
        print(f"generating {folder} ...", flush=True)
        argv = [sys.executable, os.path.join(ROOT, "bench", "make_data.py")]
        if shape == "spread":
            argv.append("--spread")
        subprocess.run(argv + [folder, str(rows), str(products)], check=True)
    return folder


def ensure_reference(data, name="reference"):
    """Compiles bench/NAME.cpp into DATA, under a name that carries a hash
    of its source and of the header both references share: checkouts with
    different versions never share a binary."""
    source = os.path.join(ROOT, "bench", name + ".cpp")
    sha = hashlib.sha1()
    for path in (source, os.path.join(ROOT, "bench", "reference_tables.h")):
        with open(path, "rb") as f:
            sha.update(f.read())
    digest = sha.hexdigest()[:12]
    binary = os.path.join(data, f"{name}-{digest}")
    if not os.path.exists(binary):
        subprocess.run(["g++", "-O2", "-std=c++20", "-o", binary + ".tmp", source], check=True)
        os.replace(binary + ".tmp", binary)
    return binary


def ensure_program(windows=False):
    """Builds the program as shipped (no tests, optimised at link time)
    in build/bench, or for Windows in build/bench-windows, and gives its
    path."""
    build = os.path.join(ROOT, "build", "bench-windows" if windows else "bench")
    configure = ["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCNM_TESTS=OFF",
                 "-DCNM_SANITIZE=OFF"]
    if windows:
        configure.append("-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake", "mingw-w64-x86_64.cmake"))
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2), "--target", "cnmapper"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "cnmapper.exe" if windows else "cnmapper")


class WineServer:
    """Wine for the Windows build: its loader and server (found as the
    tests find them), a prefix of its own, and one server kept running
    from start() to stop()."""

    def __init__(self, prefix):
        found = subprocess.run(["bash", "-c", f". {ROOT}/tests/e2e/wine_tools.sh; "
                                "echo \"$cnm_wine\"; echo \"$cnm_wineserver\""],
                               check=True, capture_output=True, text=True).stdout.splitlines()
        self.wine, self.server = found[0], found[1]
        if not self.wine or not self.server:
            sys.exit("--wine: Wine not found (wine64 or wine, and wineserver)")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.prefix = prefix

    def start(self):
        if not os.path.isdir(os.path.join(self.prefix, "drive_c")):
            print(f"making the Wine prefix {self.prefix} ...", flush=True)
            subprocess.run([self.wine, "wineboot", "-i"], env=dict(self.env, WINEDLLOVERRIDES="mscoree=;mshtml="),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run([self.server, "-w"], env=self.env)
        # Refused (exit code 2) when one of this prefix runs already: as good.
        subprocess.run([self.server, "-p"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([self.wine, "wineboot"], env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env, stderr=subprocess.DEVNULL)

    def program(self, exe):
        return Program([self.wine, exe], self.env, signal.SIGINT)


def count_calls(program, folder, products):
    """Runs a program once under strace -f -c on a fresh copy of the tables;
    gives (positioned reads, read calls, system calls) per product. The
    engine reads its files with positioned reads (pread64, also under
    Wine); read() is a stream's read, or under Wine mostly the answer of a
    call to the Wine server."""
    work = scratch_copy(folder)
    counts = os.path.join(work, "strace.txt")
    try:
        run_program(["strace", "-f", "-c", "-o", counts] + program.argv, work, program.env, program.stop, group=True)
        positioned = reads = calls = 0
        with open(counts) as f:
            for line in f:
                fields = line.split()
                # % time, seconds, usecs/call, calls, [errors,] syscall
                if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
                    calls_here = int(fields[3])
                    calls += calls_here
                    if fields[-1] in POSITIONED_READS:
                        positioned += calls_here
                    elif fields[-1] in ("read", "readv"):
                        reads += calls_here
        return positioned / products, reads / products, calls / products
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scratch_copy(folder):
    work = tempfile.mkdtemp(prefix="cnm-bench-")
    for name in ("pkwiu_cn.dbf", "as.dbf"):
        shutil.copy(os.path.join(folder, name), os.path.join(work, name))
    return work


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", help="the program to time (default: built as shipped in build/bench)")
    parser.add_argument("--data", default=os.path.join(tempfile.gettempdir(), "cnm-bench"))
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--shape", choices=["repeat", "spread", "both"], default="both")
    parser.add_argument("--large", action="store_true", help="also 4,000,000 x 8,000,000 rows")
    parser.add_argument("--only", choices=["100k", "200k", "1m", "4m"], help="one size only")
    parser.add_argument("--per-prefix", action="store_true",
                        help="also time reference_per_prefix.cpp (a binary search per leading part)")
    parser.add_argument("--report", action="store_true", help="also time the job with the match report")
    parser.add_argument("--wine", action="store_true", help="also time the Windows build under Wine")
    parser.add_argument("--windows-binary", help="the Windows program to time (default: built in build/bench-windows)")
    parser.add_argument("--count-reads", action="store_true",
                        help="count each program's file reads and system calls (strace), untimed")
    args = parser.parse_args()
    os.makedirs(args.data, exist_ok=True)
    reference = ensure_reference(args.data)
    per_prefix = ensure_reference(args.data, "reference_per_prefix") if args.per_prefix else None
    if not args.binary:
        args.binary = ensure_program()
    job_program, ref_program = Program([args.binary]), Program([reference])
    wine = windows = None
    if args.wine:
        if not args.windows_binary:
            args.windows_binary = ensure_program(windows=True)
        wine = WineServer(os.path.join(ROOT, "build", "bench-windows", "wineprefix"))
        wine.start()
        windows = wine.program(args.windows_binary)
    shapes = ["repeat", "spread"] if args.shape == "both" else [args.shape]
    sizes = SIZES + ([LARGE] if args.large else [])
    if args.only:
        sizes = [s for s in SIZES + [MIDDLE, LARGE] if s[0] == args.only]
    try:
        identical, medians = run_rounds(args, shapes, sizes, job_program, ref_program, windows, per_prefix)
    finally:
        if wine:
            wine.stop()
    for line in medians:
        print(line)
    if not identical:
        print("the job's files differ from the reference's", file=sys.stderr)
        sys.exit(1)


def run_rounds(args, shapes, sizes, job_program, ref_program, windows, per_prefix):
    """Every shape and size, args.runs rounds each; gives whether every
    program left the same files, and the lines of medians."""
    identical = True
    medians = []
    for shape in shapes:
        for label, rows, products in sizes:
            folder = ensure_data(args.data, shape, label, rows, products)
            ratios, report_ratios, windows_ratios = [], [], []
            for run in range(1, args.runs + 1):
                job = timed_run(job_program, folder)
                win = timed_run(windows, folder) if windows else None
                ref = timed_run(ref_program, folder)
                same = job.digests == ref.digests and job.lines == ref.lines
                extra = ""
                if per_prefix:
                    old = timed_run(Program([per_prefix]), folder)
                    same = same and old.digests == job.digests and old.lines == job.lines
                    extra = (f"; per-prefix reference {old.seconds:6.2f}s (processor {old.cpu:.2f}s), "
                             f"job ratio to it {job.seconds / old.seconds:4.2f}")
                identical = identical and same
                ratios.append((job.seconds / ref.seconds, job.cpu / max(ref.cpu, 0.01)))
                print(f"{shape:6} {rows:>9,} x {products:>9,} run {run}: "
                      f"job {job.seconds:6.2f}s ({job.seconds / products * 1e6:5.2f} us/product), "
                      f"reference {ref.seconds:6.2f}s, ratio {job.seconds / ref.seconds:4.2f} "
                      f"(processor time {job.cpu:.2f}s / {ref.cpu:.2f}s); "
                      f"job peak RssAnon {job.anon / 1024:5.1f} MB, RssFile {job.file_backed / 1024:6.1f} MB; "
                      f"{' / '.join(job.lines)}; files {'identical' if same else 'DIFFER'}{extra}", flush=True)
                if win:
                    win_same = win.digests == job.digests and win.lines == job.lines
                    identical = identical and win_same
                    windows_ratios.append((win.seconds / job.seconds, win.seconds / ref.seconds))
                    print(f"{shape:6} {rows:>9,} x {products:>9,} run {run}: "
                          f"Windows build under Wine {win.seconds:6.2f}s (processor time {win.cpu:.2f}s), "
                          f"Linux build {job.seconds:6.2f}s, ratio {win.seconds / job.seconds:4.2f}, "
                          f"to the reference {win.seconds / ref.seconds:4.2f}; "
                          f"peak RssAnon {win.anon / 1024:5.1f} MB, RssFile {win.file_backed / 1024:6.1f} MB; "
                          f"files {'identical' if win_same else 'DIFFER'}", flush=True)
                if args.report:
                    rep = timed_run(job_program, folder, ["--report", "report.csv"], report=True)
                    report_same = (rep.digests == job.digests and rep.lines == job.lines
                                   and rep.report_lines == products + 1)
                    identical = identical and report_same
                    report_ratios.append((rep.seconds / job.seconds, rep.cpu / max(job.cpu, 0.01)))
                    print(f"{shape:6} {rows:>9,} x {products:>9,} run {run}: "
                          f"job with --report {rep.seconds:6.2f}s, without {job.seconds:6.2f}s, ratio "
                          f"{rep.seconds / job.seconds:4.2f} (processor time {rep.cpu:.2f}s / {job.cpu:.2f}s, ratio "
                          f"{rep.cpu / max(job.cpu, 0.01):4.2f}); peak RssAnon {rep.anon / 1024:5.1f} MB "
                          f"/ {job.anon / 1024:5.1f} MB; report {rep.report_lines:,} lines; "
                          f"files {'identical' if report_same else 'DIFFER'}", flush=True)
            if args.count_reads:
                counted = [("Linux build", job_program), ("reference", ref_program)]
                if windows:
                    counted.insert(1, ("Windows build under Wine", windows))
                for name, program in counted:
                    positioned, reads, calls = count_calls(program, folder, products)
                    print(f"{shape:6} {rows:>9,} x {products:>9,} {name}: per product {positioned:.4f} "
                          f"positioned reads (pread64), {reads:.4f} read calls, {calls:.4f} system calls "
                          f"(strace -f -c)", flush=True)
            if args.runs > 1:
                line = (f"{shape:6} {rows:>9,} x {products:>9,} median of {args.runs}: job to reference "
                        f"{statistics.median(r[0] for r in ratios):4.2f} "
                        f"(processor time {statistics.median(r[1] for r in ratios):4.2f})")
                if report_ratios:
                    line += (f"; with --report to without {statistics.median(r[0] for r in report_ratios):4.2f} "
                             f"(processor time {statistics.median(r[1] for r in report_ratios):4.2f})")
                if windows_ratios:
                    line += (f"; Windows build to Linux build {statistics.median(r[0] for r in windows_ratios):4.2f} "
                             f"(range {min(r[0] for r in windows_ratios):4.2f}-{max(r[0] for r in windows_ratios):4.2f}), "
                             f"to the reference {statistics.median(r[1] for r in windows_ratios):4.2f}")
                medians.append(line)
    return identical, medians


if __name__ == "__main__":
    main()
