#!/usr/bin/env bash
# Runs the fuzz harnesses, each for a fixed time on its corpus: the seeds
# (the game's data, the generated assets, the binary seeds fuzz_seeds writes
# with the tests' file writers, and fuzz/corpus/<name>, which holds text
# seeds and every input that once found a fault) plus what earlier runs of
# this build tree added. A crash, hang, leak or huge allocation fails the run and
# leaves its input in build-fuzz/findings/<name>/.
#
#   fuzz/run.sh [-t seconds] [-j jobs] [harness...]
#
# -t  seconds per harness (default 20, as CI runs them)
# -j  harnesses at once (default: the number of cores, at most 4)
# The harnesses must be built first: bash scripts/setup.sh fuzz
# A longer run, e.g. an hour for each: fuzz/run.sh -t 3600 -j 2
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-fuzz"

seconds=20
jobs="$(nproc)"
((jobs > 4)) && jobs=4
while getopts "t:j:" opt; do
  case "$opt" in
    t) seconds="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))

# name | largest input | seed files (globs, relative to the top) | dictionary
# (fuzz/dict/<name>.dict when not given)
table=(
  "profile|1024|data/Config.cfg data/Planes.rul"
  "effect|4096|data/Effect/*.fx data/Stage/*.stg"
  "wave|16384|build-fuzz/assets/Sound/*.wav build-fuzz/seeds/wave/*"
  "xfile|16384|build-fuzz/assets/Model/*.x build-fuzz/seeds/xfile/*"
  "texture|16384|build-fuzz/assets/Texture/* build-fuzz/seeds/texture/*"
  "stage|4096|data/Stage/*.stg|effect"
  "planes|2048|build-fuzz/seeds/planes/*"
)

names=("$@")
if ((${#names[@]} == 0)); then
  for row in "${table[@]}"; do names+=("${row%%|*}"); done
fi

# Runs one harness; its log is build-fuzz/fuzz-logs/<name>.log.
run_one() {
  local name="$1" max_len="$2" seeds="$3" dict_name="${4:-$1}"
  local exe="$build/fuzz/fuzz_$name"
  local work="$build/fuzz-work/$name" seed_dir="$build/fuzz-work/$name.seeds"
  local findings="$build/findings/$name" log="$build/fuzz-logs/$name.log"
  [ -x "$exe" ] || { echo "$name: $exe is not built (bash scripts/setup.sh fuzz)" >"$log"; return 1; }
  rm -rf "$seed_dir"
  mkdir -p "$work" "$seed_dir" "$findings"
  local f
  for f in $seeds fuzz/corpus/"$name"/*; do
    if [ -f "$f" ]; then cp "$f" "$seed_dir/"; fi
  done
  local dict=()
  if [ -f "fuzz/dict/$dict_name.dict" ]; then dict=(-dict="fuzz/dict/$dict_name.dict"); fi
  # Any single allocation above 256 MB counts as a huge allocation.
  ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0:${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
    "$exe" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2560 \
      -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
      "$work" "$seed_dir" >"$log" 2>&1
}

# The game's rules as the fuzz build reads them: its literals are UTF-8
# there (clang has no GBK execution charset), so the file is converted. One
# seed of the whole file, and one per enemy type with the player's and the
# global section: the harness spawns the first enemy type a file has.
planes_seeds() {
  local out="$build/seeds/planes"
  rm -rf "$out"
  mkdir -p "$out"
  iconv -f GBK -t UTF-8 data/Planes.rul >"$out/Planes.rul"
  awk -v out="$out" '
    /^\[/ { name = substr($0, 2, index($0, "]") - 2) }
    name != "" { text[name] = text[name] $0 "\n" }
    END {
      for (n = 1; n <= 10; ++n) {
        if (!(("Type" n) in text)) continue
        f = out "/Type" n ".rul"
        printf "%s%s%s", text["Global"], text["Type0"], text["Type" n] > f
        close(f)
      }
    }' "$out/Planes.rul"
}

mkdir -p "$build/fuzz-logs"
"$build/fuzz/fuzz_seeds" "$build/seeds"
planes_seeds
declare -A pid
status=0
running=0
for name in "${names[@]}"; do
  row=""
  for r in "${table[@]}"; do [ "${r%%|*}" = "$name" ] && row="$r"; done
  [ -n "$row" ] || { echo "unknown harness: $name" >&2; exit 2; }
  IFS='|' read -r _ max_len seeds dict_name <<<"$row"
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" "$max_len" "$seeds" "$dict_name" &
  pid[$name]=$!
  running=$((running + 1))
done

printf '%-10s %8s %10s %7s %8s  %s\n' harness seconds executions cov ft result
for name in "${names[@]}"; do
  log="$build/fuzz-logs/$name.log"
  result=ok
  wait "${pid[$name]}" || result=FAILED
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)"
  cov="$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")"
  printf '%-10s %8s %10s %7s %8s  %s\n' "$name" "$seconds" "${runs:--}" "${cov:--}" "${ft:--}" "$result"
  if [ "$result" != ok ]; then
    status=1
    echo "--- $name: end of $log" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$status"
