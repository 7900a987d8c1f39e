#!/usr/bin/env bash
# Builds and runs the minimal example the ways another program takes Nimbo in, against a static
# or a shared library:
#   consumer_check.sh install           static  installs this build tree (NIMBO_BUILD_DIR, a
#                                               static library) into WORK/static/prefix
#   consumer_check.sh add_subdirectory  shared  a host project with add_subdirectory(nimbo) as a
#                                               shared library without the PostgreSQL back end
#                                               (a host needing only SQLite): builds the example
#                                               target and runs it, then installs that Nimbo
#                                               (with the Qt adapters when NIMBO_PACKAGE_QT is 1)
#                                               into WORK/shared/prefix, the run's one extra
#                                               build
#   consumer_check.sh find_package      KIND    a separate CMake project, find_package(nimbo)
#   consumer_check.sh pkg_config        KIND    g++ with pkg-config's flags (--static for static)
# KIND is static or shared. The example then runs on the demo database (run_example.sh).
# Environment: NIMBO_SOURCE_DIR, NIMBO_BUILD_DIR, NIMBO_CLI (the nimbo program, for the demo
# database), NIMBO_PACKAGE_WORK (a scratch folder), NIMBO_PACKAGE_QT.
set -euo pipefail
way=$1
kind=$2
src=${NIMBO_SOURCE_DIR:?}
work=${NIMBO_PACKAGE_WORK:?}/$kind
prefix=$work/prefix
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# What an installed prefix must hold, and for a shared library how it is linked and what it shows.
check_prefix() {
  # What the prefix holds, for the log.
  (cd "$prefix" && find . -type f -o -type l | sort)
  # The installed headers stand on the standard library and each other alone (the Qt
  # adapters' headers, nimbo/qt/, on Qt as well).
  if grep -rhoE '#include [<"][^>"]+[>"]' --exclude-dir=qt "$prefix/include/nimbo" |
     grep -vE '#include ("nimbo/[a-z_]+\.h"|<[a-z_]+>)$'; then
    echo "an installed header includes something other than the standard library or nimbo/" >&2
    exit 1
  fi
  if [ "$kind" = shared ]; then
    lib=$(find "$prefix" -name 'libnimbo.so.*.*.*' | head -n 1)
    soname=$(objdump -p "$lib" | awk '/SONAME/ {print $2}')
    echo "SONAME $soname"
    [[ $soname == libnimbo.so.* ]] || { echo "no SONAME on $lib" >&2; exit 1; }
    # Hidden by default: the library's internals are not in its dynamic symbol table.
    exported=$(nm -D --defined-only -C "$lib" | grep -c ' nimbo::' || true)
    internal=$(nm -D --defined-only -C "$lib" | grep -cE 'nimbo::(LoadBrowser|BuildPage|ReadData)\b' || true)
    echo "exported nimbo:: symbols: $exported"
    [ "$exported" -gt 0 ] && [ "$internal" -eq 0 ] || {
      echo "the shared library's exports are wrong ($exported public, $internal internal)" >&2
      exit 1
    }
  fi
}

# Static or shared as asked: a shared build's program needs libnimbo.so, a static one does not.
# ldd's list is read whole first: grep -q stops reading at its match, and with pipefail the
# writer's broken pipe would fail the check.
check_linkage() {
  local program=$1 libraries
  libraries=$(ldd "$program")
  if [ "$kind" = shared ]; then
    grep -q 'libnimbo\.so' <<<"$libraries" || { echo "$program does not use libnimbo.so" >&2; exit 1; }
  else
    ! grep -q 'libnimbo' <<<"$libraries" || { echo "$program is linked to a shared libnimbo" >&2; exit 1; }
  fi
}

case $way/$kind in
  install/static)
    rm -rf "$prefix"
    mkdir -p "$work"
    cmake --install "${NIMBO_BUILD_DIR:?}" --prefix "$prefix" >/dev/null
    check_prefix
    exit 0
    ;;
  add_subdirectory/shared)
    out=$work/add_subdirectory
    rm -rf "$out" "$prefix"
    mkdir -p "$out"
    qt=OFF
    [ "${NIMBO_PACKAGE_QT:-0}" = 1 ] && qt=ON
    cmake -S "$src/tests/package/add_subdirectory" -B "$out/build" "${generator[@]}" "${launcher[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DNIMBO_SOURCE_DIR="$src" -DBUILD_SHARED_LIBS=ON \
      -DNIMBO_WERROR=ON -DNIMBO_INSTALL=ON -DNIMBO_QT=$qt -DNIMBO_POSTGRESQL=OFF >/dev/null
    # Built without the PostgreSQL back end, nothing of it needs libpq.
    if grep -q '^PostgreSQL_LIBRARY' "$out/build/CMakeCache.txt"; then
      echo "a build without the PostgreSQL back end looked libpq up" >&2
      exit 1
    fi
    # As a host project builds it: the example target and what it needs, nothing more.
    cmake --build "$out/build" --target embed_minimal
    program=$out/build/embed_minimal/embed_minimal
    check_linkage "$program"
    bash "$(dirname "$0")/run_example.sh" "$out/run" "$program"
    # A PostgreSQL database is refused as a provider that is not there, not opened as a file.
    printf '{"ApplicationFolder": "%s", "ConnectionString": "postgresql://127.0.0.1/none"}' \
      "$out/run/demo" >"$out/run/pg_form.json"
    refusal=$(cd "$out/run" && "$program" pg_form.json 2>&1 || true)
    grep -qF 'Provider cannot be found' <<<"$refusal" || {
      echo "a build without the PostgreSQL back end did not refuse a PostgreSQL database:" >&2
      echo "$refusal" >&2
      exit 1
    }
    echo "ok: add_subdirectory, shared"
    # The same build, whole, is the shared package the other checks use.
    cmake --build "$out/build"
    cmake --install "$out/build" --prefix "$prefix" >/dev/null
    check_prefix
    if objdump -p "$(find "$prefix" -name 'libnimbo.so.*.*.*' | head -n 1)" | grep -q 'NEEDED.*libpq' ||
       grep -q -- '-lpq' "$(find "$prefix" -name nimbo.pc)"; then
      echo "the package built without the PostgreSQL back end still needs libpq" >&2
      exit 1
    fi
    exit 0
    ;;
  install/* | add_subdirectory/*)
    echo "consumer_check.sh: install is for static, add_subdirectory for shared" >&2
    exit 2
    ;;
esac

if [ ! -d "$prefix" ]; then
  echo "no package at $prefix: run the install (static) or add_subdirectory (shared) check first" >&2
  exit 1
fi
out=$work/$way
rm -rf "$out"
mkdir -p "$out"

case $way in
  find_package)
    cmake -S "$src/examples/embed_minimal" -B "$out/build" "${generator[@]}" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$out/build"
    program=$out/build/embed_minimal
    ;;
  pkg_config)
    static=()
    [ "$kind" = static ] && static=(--static)
    flags=$(PKG_CONFIG_PATH="$(dirname "$(find "$prefix" -name nimbo.pc)")" \
            pkg-config "${static[@]}" --cflags --libs nimbo)
    echo "pkg-config ${static[*]} --cflags --libs nimbo: $flags"
    # shellcheck disable=SC2086 # the flags are words
    g++ -std=c++20 -O1 -o "$out/embed_minimal" "$src/examples/embed_minimal/main.cc" $flags
    program=$out/embed_minimal
    libdir=$(dirname "$(find "$prefix" -name 'libnimbo.*' | head -n 1)")
    export LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    ;;
  *)
    echo "unknown way: $way" >&2
    exit 2
    ;;
esac

check_linkage "$program"

# Run it on the demo database.
bash "$(dirname "$0")/run_example.sh" "$out/run" "$program"
echo "ok: $way, $kind"
