#!/usr/bin/env bash
# Runs the tests. The tiers are ctest labels: unit, integration, gui, web, package, fuzz.
#
#   bash scripts/test.sh quick   the developer's loop: builds the unit tier's programs in build/
#                                and runs `ctest -L unit`. Needs no root and installs nothing
#                                once build/ exists.
#   bash scripts/test.sh         everything, as CI runs it: installs what is missing, checks the
#                                formatting (failing fast), then
#                                - build/ (GCC, warnings as errors): unit, integration, gui, then
#                                  the package checks alone;
#                                - build-tsan/ (clang), the thread sanitizer: the web host's, the
#                                  mail's and the socket's tests, then the browser tests (web)
#                                  against this build's `nimbo serve`;
#                                - build-asan/ (clang), address and undefined-behaviour
#                                  sanitizers: every unit, integration and gui test;
#                                - build-fuzz/ (clang's libFuzzer, the same sanitizers): each
#                                  target 20 s from its seeds.
#                                The three sanitizer trees build one after another in the
#                                background, at the lowest priority, beside build/'s build and
#                                tests: the tests leave a core idle much of the time, and whatever
#                                needs the processor gets it first. Every tree compiles each
#                                test program as one unit (NIMBO_UNITY_TESTS). The run ends with a
#                                table of its phases: wall seconds, tests run and failed.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
mode=${1:-full}

configure_release() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBO_WERROR=ON "$@" >/dev/null
}
# The full run keeps line tables only (-g1): full debug information makes GCC's -O2 compiles a
# quarter slower, and a developer who wants it configures build/ with -g again.
build_release() {
  configure_release -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DNIMBO_UNITY_TESTS=ON &&
    cmake --build build -j "$jobs"
}
# The sanitizer trees are built with clang: it compiles them about twice as fast as GCC, and
# line tables are all a sanitizer's report needs of the debug information. GCC, the compiler the
# project ships with, builds the release tree with its -O2 warnings as errors.
clang_tree() {
  local tree=$1
  shift
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$tree" -G Ninja -DNIMBO_WERROR=ON \
    -DNIMBO_UNITY_TESTS=ON "$@" >/dev/null
}
build_asan() {
  clang_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -gline-tables-only" \
    -DNIMBO_SANITIZE=ON -DNIMBO_BENCH=OFF &&
    cmake --build build-asan -j "$jobs"
}
# -O1 keeps the asserts of a debug build and runs several times faster than -O0.
build_fuzz() {
  clang_tree build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
    -DNIMBO_FUZZ=ON &&
    cmake --build build-fuzz -j "$jobs"
}
# The thread sanitizer's tree builds only the programs it runs.
build_tsan() {
  clang_tree build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DNIMBO_SANITIZE=thread \
    -DNIMBO_BENCH=OFF -DNIMBO_EXAMPLES=OFF &&
    cmake --build build-tsan -j "$jobs" --target nimbo_cli nimbo_apps_tests \
      nimbo_apps_integration_tests nimbo_mail_tests nimbo_mail_integration_tests \
      nimbo_adapters_integration_tests
}

case $mode in
  quick)
    if [ ! -f build/build.ninja ]; then
      bash scripts/setup.sh
      configure_release
    fi
    cmake --build build -j "$jobs" --target tests_unit
    exec ctest --test-dir build --output-on-failure -j "$jobs" -L '^unit$'
    ;;
  background-builds)
    # test.sh background-builds DIR: the full run's sanitizer trees, one after another; each
    # leaves DIR/TREE.log and then DIR/TREE.status ("STATUS SECONDS").
    dir=$2
    # Where the kernel groups each session's processes to share the processor between sessions
    # (autogroup), a nice value counts only inside the group: the group itself must be niced.
    echo 19 2>/dev/null >/proc/self/autogroup || true
    for tree in tsan asan fuzz; do
      begin=$SECONDS status=0
      "build_$tree" >"$dir/$tree.log" 2>&1 || status=$?
      echo "$status $((SECONDS - begin))" >"$dir/$tree.status.new"
      mv "$dir/$tree.status.new" "$dir/$tree.status"
    done
    exit 0
    ;;
  full) ;;
  *)
    echo "usage: $0 [quick]" >&2
    exit 2
    ;;
esac

# The phase table: one row per phase, printed at the end, also when a phase fails.
phases=()
phase_log=$(mktemp)
print_phases() {
  rm -f "$phase_log"
  ((${#phases[@]})) || return 0
  printf '\n%-32s %8s %6s %7s\n' phase seconds tests failed
  local row
  for row in "${phases[@]}"; do
    IFS='|' read -r name seconds run failed <<<"$row"
    printf '%-32s %8s %6s %7s\n' "$name" "$seconds" "$run" "$failed"
  done
  printf '%-32s %8s\n' total "$((SECONDS - started))"
}
started=$SECONDS

# phase NAME COMMAND...: runs COMMAND, then records its wall time and, for a ctest run, the
# number of tests run and failed (from ctest's summary line). COMMAND runs without errexit, so a
# function of several steps chains them with &&.
phase() {
  local name=$1 begin=$SECONDS status=0 run=- failed=- summary
  shift
  echo "=== $name"
  "$@" 2>&1 | tee "$phase_log" || status=$?
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$phase_log" | tail -n 1 || true)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=${BASH_REMATCH[1]}
    run=${BASH_REMATCH[2]}
  elif grep -q '^No tests were found' "$phase_log"; then
    run=0 failed=0
  fi
  phases+=("$name|$((SECONDS - begin))|$run|$failed")
  return "$status"
}

run_ctest() {
  local tree=$1
  shift
  ctest --test-dir "$tree" --output-on-failure -j "$jobs" "$@"
}

# The sanitizer trees' builds, started in the background beside build/'s. await_build
# TREE waits for one and shows its output; the phase's time is the wait.
builds=$(mktemp -d)
builder=
start_builds() {
  # A session of its own, so that an early end of the run stops the whole build with it.
  nice -n 19 setsid bash scripts/test.sh background-builds "$builds" </dev/null &
  builder=$!
}
stop_builds() {
  [ -z "$builder" ] || kill -- "-$builder" 2>/dev/null || true
  rm -rf "$builds"
}
await_build() {
  local tree=$1 status seconds
  until [ -f "$builds/$tree.status" ]; do
    if ! kill -0 "$builder" 2>/dev/null && [ ! -f "$builds/$tree.status" ]; then
      echo "test.sh: the background builds stopped before build-$tree was built" >&2
      return 1
    fi
    sleep 1
  done
  cat "$builds/$tree.log"
  read -r status seconds <"$builds/$tree.status"
  echo "build-$tree: built in $seconds s in the background (exit status $status)"
  return "$status"
}
finish() {
  local status=$?
  stop_builds
  print_phases
  exit "$status"
}
trap finish EXIT

phase "setup" bash scripts/setup.sh
phase "format check" bash scripts/format.sh --check

# The background builds start with build/'s: they get the processor only where it leaves some.
start_builds
phase "build: release" build_release
phase "release: unit" run_ctest build -L '^unit$'
phase "release: integration" run_ctest build -L '^integration$'
phase "release: gui" run_ctest build -L '^gui$'
phase "release: package" run_ctest build -L '^package$'

# Clang's sanitizers name functions and lines through the symbolizer of the same LLVM.
symbolize=external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer

# The thread sanitizer's tree comes first, so that the others build while its tests run. A report
# ends the program that raised it and so fails its test; the browser tests' servers write theirs
# to files, which fail the file's entry (tests/web/run.sh).
tsan_options="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp $symbolize"
phase "build: tsan (wait)" await_build tsan
TSAN_OPTIONS=$tsan_options phase "tsan: web host, mail, socket" \
  run_ctest build-tsan -R '^(apps|mail)\.|^adapters\.TcpSocket'
# The browser tests wait on a browser and a thread-sanitized server rather than the processor,
# so they run while the other trees build; their waits are for states, never for time.
TSAN_OPTIONS=$tsan_options phase "tsan: browser tests (web)" run_ctest build-tsan -L '^web$'

phase "build: asan+ubsan (wait)" await_build asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:$symbolize
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:$symbolize
phase "asan+ubsan: unit, integration, gui" run_ctest build-asan -L '^(unit|integration|gui)$'
unset ASAN_OPTIONS UBSAN_OPTIONS

phase "build: fuzz (wait)" await_build fuzz
phase "fuzz: 20 s a target" run_ctest build-fuzz -L '^fuzz$'

