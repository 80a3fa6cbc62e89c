#!/usr/bin/env bash
# scripts/check-format in a repository of its own: a file off the layout on either side of a
# merge, or anywhere since the base it is given, is named; a change laid out well passes.
set -euo pipefail
source_dir="$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
repo=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$repo" "$out"' EXIT
cd "$repo"
git init -q -b main
git config user.email tests@ostrel.invalid
git config user.name tests
mkdir scripts
cp "$source_dir/.clang-format" .
cp "$source_dir/scripts/check-format" scripts/
commit() { git add -A && git commit -qm "$1"; }
printf 'int a();\n' > a.cpp
commit base

failures=0
expect() { # expect <pass|fail> <what> <arguments...>
  local wanted=$1 what=$2 got=pass
  shift 2
  bash scripts/check-format "$@" >"$out" 2>&1 || got=fail
  if [[ $got != "$wanted" ]]; then
    echo "FAILED: $what: expected $wanted, got $got"; cat "$out"
    failures=$((failures + 1))
  fi
}

# The branch lays a file out badly; main goes on; main is merged into the branch. The merge's
# first parent is the branch, so what it brought in alone is main's well laid-out file.
git checkout -qb side
printf 'int   b( );\n' > b.cpp
commit "side: off the layout"
git checkout -q main
printf 'int c();\n' > c.cpp
commit "main: well laid out"
git checkout -q side
git merge -q main -m "merge main into side"
expect fail "a merge whose branch side is off the layout"
expect fail "the branch against main" main
grep -q b.cpp "$out" || { echo "FAILED: b.cpp not named"; cat "$out"; failures=$((failures + 1)); }

# Mended on the branch: every check passes.
clang-format -i b.cpp
commit "side: laid out"
expect pass "a plain commit that mends it"
git checkout -q main
git merge -q side -m "merge side into main"
expect pass "main with the mended branch merged"
expect pass "a base that is not a commit" no-such-base

exit $((failures > 0))
