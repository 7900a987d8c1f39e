#!/usr/bin/env bash
# Runs one file of browser tests against a build's nimbo program (run by ctest, one file at a
# time): run.sh NIMBO FILE ARTIFACTS. Screenshots go to ARTIFACTS. In a thread-sanitizer build
# (TSAN_OPTIONS set) the servers the tests start write any report to ARTIFACTS/tsan/FILE/, and a
# report fails the run, also when every test passed.
set -euo pipefail
nimbo=$1
file=$2
artifacts=$3
cd "$(dirname "$0")"
if [ ! -d node_modules/playwright-core ]; then
  echo "run.sh: tests/web/node_modules is missing; scripts/setup.sh installs it" >&2
  exit 1
fi
mkdir -p "$artifacts"
export NIMBO_BIN=$nimbo NIMBO_ARTIFACTS=$artifacts
reports=$artifacts/tsan/$(basename "$file" .test.mjs)
rm -rf "$reports"
if [ -n "${TSAN_OPTIONS:-}" ]; then
  mkdir -p "$reports"
  export TSAN_OPTIONS="$TSAN_OPTIONS log_path=$reports/report"
fi
node --test --test-concurrency=1 "$file"
if compgen -G "$reports/report*" >/dev/null; then
  cat "$reports"/report*
  echo "run.sh: the thread sanitizer reported on nimbo serve during $(basename "$file")" >&2
  exit 1
fi
