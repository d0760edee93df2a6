#!/usr/bin/env bash
# Builds the fuzz targets of the readers of untrusted bytes (clang,
# libFuzzer, address and undefined-behaviour sanitizers) and runs every
# target on both read paths: through file views ("mapped") and with views
# off for the process ("buffered", CNM_FILE_VIEWS=off: the path of shared
# opens and of the Windows build, where the sanitizers see every read).
#
#   dbf_open_fuzz  a table (and memo) file: open, read every field, change,
#                  append, close; seeds: the real tables of tests/fixtures
#   ntx_fuzz       an index over a fixed table: open, seek every key kind,
#                  walk, key changes; seeds: corpus/ntx_fuzz
#   memo_fuzz      memo references and a memo file: read every memo, write
#                  one; seeds: corpus/memo_fuzz
#   job_fuzz       pkwiu_cn.dbf, as.dbf and their memo files through the
#                  whole job; seeds: corpus/job_fuzz
#
#   tests/rdd/fuzz/run.sh [SECONDS]       short run: SECONDS in all (default
#                                         120), shared by the eight runs
#   tests/rdd/fuzz/run.sh --long [RUNS]   long run: each target on each path
#                                         until RUNS executions (default
#                                         1000000); for a long run start it
#                                         with nice -n 10
#   tests/rdd/fuzz/run.sh --replay        each target on each path over its
#                                         seeds and regression inputs, once
#
# The runs go side by side, one per core at a time (CNM_FUZZ_JOBS changes
# how many; CNM_FUZZ_TARGETS="job_fuzz ntx_fuzz" runs only those targets). A finding in one run ends that run only; the others go on. A
# run stopped from outside (Ctrl+C, a kill) ends with its figures so far.
# Each finding is kept in build/fuzz-findings/<time>/<target>.<path>/: the
# input, the same input minimised, and the fuzzer's whole log with the
# sanitizer's report, which is also shown here. Add the minimised input to
# tests/rdd/fuzz/regressions/<target>/ under a name that says what it found
# (the unit test FuzzInputs replays that folder on both read paths) once the
# engine is fixed. The exit status is 1 when any run found something.
#
# The targets are built with CMake in $FUZZ_BUILD_DIR (default build/fuzz);
# the test command passes its sanitizer build folder, which is configured
# the same way. The inputs' files are written in /dev/shm where it exists.
# Logs of the last runs: $FUZZ_BUILD_DIR/fuzz-logs/ (summary.txt the table).
set -uo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
here=$root/tests/rdd/fuzz
mode=short
limit=120
case "${1:-}" in
  --long) mode=long; limit=${2:-1000000} ;;
  --replay) mode=replay ;;
  -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) limit=$1 ;;
esac
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${CNM_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
all_targets=(job_fuzz ntx_fuzz dbf_open_fuzz memo_fuzz)  # the slowest first, so that the runs end together
read -r -a targets <<<"${CNM_FUZZ_TARGETS:-${all_targets[*]}}"
for target in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || { echo "no fuzz target $target (there are: ${all_targets[*]})" >&2; exit 2; }
done
paths=(mapped buffered)
logs=$out/fuzz-logs
findings=${FUZZ_FINDINGS_DIR:-$root/build/fuzz-findings}/$(date +%Y%m%d-%H%M%S)

cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCNM_SANITIZE=ON -DCNM_FUZZ=ON >/dev/null || exit 1
cmake --build "$out" -j "$jobs" --target "${targets[@]}" >/dev/null || exit 1

# Seeds: the checked-in corpora and regression inputs (the fuzzer takes
# no input from the empty .keep of a folder without inputs), and the tables
# of tests/fixtures paired with their memo files, which test_fuzz replays
# too. New inputs go to one corpus per target, which both paths share.
rm -rf "$logs" && mkdir -p "$logs"
for target in "${targets[@]}"; do mkdir -p "$out/fuzz-corpus/$target"; done
python3 "$here/make_seeds.py" --tables-into "$out/fuzz-seeds/dbf_open_fuzz" || exit 1
seeds() {  # seeds <target>: the folders of its seeds and kept inputs
  local folder
  for folder in "$out/fuzz-seeds/$1" "$here/corpus/$1" "$here/regressions/$1"; do
    [ -d "$folder" ] && echo "$folder"
  done
}
max_len() {  # the largest input a target is given: every seed whole, but one memo file
  case $1 in
    dbf_open_fuzz) echo 98304 ;;  # every real table whole; of php_memo83's memo file the first 96 KB
    ntx_fuzz) echo 65536 ;;
    memo_fuzz) echo 8192 ;;
    job_fuzz) echo 4096 ;;  # a few dozen records in each table: every product costs up to ten seeks
  esac
}

# Time and memory per input are bounded: an input that takes longer than 10
# seconds, an allocation above 512 MB or a process above 1 GB is a finding.
# The sanitizer keeps 16 MB of freed memory (not 256) before reusing it, so
# that new inputs do not keep touching fresh memory, and notes 10 callers
# of each allocation (not 30). The fuzzer schedules
# its inputs without the entropic weighting, whose bookkeeping per feature
# costs as much as a run of a small input. The engine's own notes (standard
# output, the error output) are closed; the fuzzer and the sanitizers still
# report.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:malloc_context_size=10
common=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512 -entropic=0 -close_fd_mask=3 -print_final_stats=1
        "-dict=$here/file_mark.dict")
per_run=$limit
if [ "$mode" = short ]; then
  per_run=$(( limit * jobs / (${#targets[@]} * ${#paths[@]}) ))
  [ "$per_run" -ge 1 ] || per_run=1
fi

fuzz_one() {  # fuzz_one <target> <path>: one run, its log in $logs
  local target=$1 path=$2 run=$1.$2 views=on budget
  [ "$path" = buffered ] && views=off
  case $mode in
    short) budget=(-max_total_time="$per_run") ;;
    long) budget=(-runs="$limit") ;;
    replay) budget=(-runs=0) ;;
  esac
  mkdir -p "$logs/$run.artifacts"
  (cd "$logs" && CNM_FILE_VIEWS=$views "$out/$target" "${common[@]}" "${budget[@]}" -max_len="$(max_len "$target")" \
    -artifact_prefix="$logs/$run.artifacts/" "$out/fuzz-corpus/$target" $(seeds "$target")) >"$logs/$run.log" 2>&1
  echo $? >"$logs/$run.status"
}

# The runs, at most $jobs at a time.
case $mode in
  short) echo "fuzzing: ${#targets[@]} targets x ${#paths[@]} read paths, $per_run s each, $jobs at a time" ;;
  long) echo "fuzzing: ${#targets[@]} targets x ${#paths[@]} read paths, $limit executions each, $jobs at a time" ;;
  replay) echo "replaying: ${#targets[@]} targets x ${#paths[@]} read paths" ;;
esac
for target in "${targets[@]}"; do
  for path in "${paths[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    fuzz_one "$target" "$path" &
  done
done
wait

# What each run did, and the evidence of each finding.
final_stat() {  # final_stat <log> <name>: a figure of the fuzzer's final statistics
  sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}
interrupted() {  # interrupted <run>: stopped from outside (Ctrl+C, a kill), nothing found
  [ "$(cat "$logs/$1.status")" != 0 ] && [ -z "$(find "$logs/$1.artifacts" -type f)" ] &&
    grep -q 'libFuzzer: run interrupted' "$logs/$1.log"
}
found=0
{
  printf '%-14s %-9s %12s %8s %8s %8s %s\n' target path executions exec/s edges features findings
  for target in "${targets[@]}"; do
    for path in "${paths[@]}"; do
      run=$target.$path log=$logs/$target.$path.log
      last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
      edges=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' <<<"$last")
      features=$(sed -n 's/.* ft: \([0-9]*\) .*/\1/p' <<<"$last")
      artifacts=$(find "$logs/$run.artifacts" -type f | wc -l)
      result=0
      if interrupted "$run"; then result="0 (stopped)"
      elif [ "$(cat "$logs/$run.status")" != 0 ] || [ "$artifacts" -gt 0 ]; then result=$((artifacts > 0 ? artifacts : 1)); fi
      printf '%-14s %-9s %12s %8s %8s %8s %s\n' "$target" "$path" "$(final_stat "$log" number_of_executed_units)" \
        "$(final_stat "$log" average_exec_per_sec)" "${edges:-?}" "${features:-?}" "$result"
    done
  done
} | tee "$logs/summary.txt"

for target in "${targets[@]}"; do
  for path in "${paths[@]}"; do
    run=$target.$path log=$logs/$target.$path.log
    if [ "$(cat "$logs/$run.status")" = 0 ] && [ -z "$(find "$logs/$run.artifacts" -type f)" ]; then continue; fi
    interrupted "$run" && continue
    found=1
    kept=$findings/$run
    mkdir -p "$kept"
    cp "$log" "$kept/fuzzer.log"
    echo
    echo "== FINDING: $target, $path read path (kept in $kept)"
    # The report: from the sanitizer's or the fuzzer's first word about the
    # fault to the end of the log, whole (the log's end if it has none).
    report=$(sed -n '/^==[0-9]*== \{0,1\}ERROR\|runtime error:\|^ALARM: /,$p' "$log")
    [ -n "$report" ] || report=$(tail -n 40 "$log")
    printf '%s\n' "$report" | tee "$kept/report.txt"
    for artifact in $(find "$logs/$run.artifacts" -type f); do
      name=$(basename "$artifact")
      cp "$artifact" "$kept/$name"
      # Minimised: the smallest input that still fails the same way.
      views=on; [ "$path" = buffered ] && views=off
      (cd "$kept" && CNM_FILE_VIEWS=$views timeout 300 "$out/$target" "${common[@]}" -minimize_crash=1 \
        -max_total_time=60 -exact_artifact_path="$kept/$name.min" "$kept/$name") >"$kept/$name.minimise.log" 2>&1
      [ -f "$kept/$name.min" ] || cp "$kept/$name" "$kept/$name.min"
      echo "   input: $kept/$name ($(wc -c <"$kept/$name") bytes), minimised: $name.min ($(wc -c <"$kept/$name.min") bytes)"
      echo "   once fixed: cp $kept/$name.min $here/regressions/$target/<what-it-found>"
    done
  done
done
[ "$found" = 0 ] && echo "no finding"
exit "$found"
