#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, plainly and under the
# address and undefined-behaviour sanitizers, then the fuzz harnesses.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
# Every build here fails on a compiler warning.
export KORRIN_WERROR=ON
for preset in default sanitize; do
  bash scripts/setup.sh "$preset"
  ctest --preset "$preset" -j"$jobs"
done
# Every file reader's fuzz harness, 20 s each on its corpus (fuzz/run.sh).
bash scripts/setup.sh fuzz
bash fuzz/run.sh -t 20
