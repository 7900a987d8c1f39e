#!/usr/bin/env bash
# Formats the tree: the C++ with clang-format 14 (.clang-format), the JavaScript with Prettier
# (.prettierrc.json; the version is pinned in tests/web/package.json).
#   bash scripts/format.sh          rewrites every file that differs
#   bash scripts/format.sh --check  names the files that differ and fails, changing nothing
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# Another clang-format version formats some constructs differently, so the check asks for 14.
clang_format=$(command -v clang-format-14 || true)
[ -n "$clang_format" ] || { echo "format.sh: clang-format-14 is missing (scripts/setup.sh installs it)" >&2; exit 1; }
prettier=tests/web/node_modules/.bin/prettier
[ -x "$prettier" ] || { echo "format.sh: Prettier is missing (scripts/setup.sh installs it)" >&2; exit 1; }

mapfile -t cxx < <(git ls-files '*.cc' '*.h')
mapfile -t js < <(git ls-files '*.js' '*.mjs')

if ((check == 0)); then
  "$clang_format" -i "${cxx[@]}"
  "$prettier" --log-level warn --write "${js[@]}"
  exit 0
fi

status=0
differ=$("$clang_format" --dry-run "${cxx[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*-Wclang-format-violations.*/\1/p' | sort -u)
if [ -n "$differ" ]; then
  echo "format.sh: these C++ files are not formatted (bash scripts/format.sh formats them):" >&2
  echo "$differ" >&2
  status=1
fi
if ! "$prettier" --log-level warn --check "${js[@]}"; then
  echo "format.sh: the JavaScript files above are not formatted (bash scripts/format.sh formats them)" >&2
  status=1
fi
exit "$status"
