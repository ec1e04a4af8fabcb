#!/usr/bin/env bash
# Runs one Windows build's tests on Windows (the Windows job of .github/workflows/windows.yml, in Git
# Bash): every test program the build lists in windows-tests.txt, the Windows-only cases included, and
# the end-to-end driver with what it needs of no set-up of Wine's (the program, the call-log build,
# the stand-in browser control); its cases that need the loopback time page, the maker's host on
# loopback or a silent resolver skip themselves. Each program writes a JUnit report to
# <build>/test-results, runs with no standard input and is stopped after $CZ_PROGRAM_LIMIT seconds
# (900 by default). windows_only_win must skip nothing here: its cases are the ones only Windows shows.
# Ends with a line "N programs passed, N failed" and fails if one did, or if nothing ran.
#   run-on-windows.sh <build folder> [--only NAME | --except NAME]
# (build/windows or build/windows32, as the Linux job left it; --only and --except pick programs by
# name, e2e_driver included, for a step that needs another regional setting.)
set -uo pipefail
build=${1:?usage: run-on-windows.sh <build folder> [--only NAME | --except NAME]}
pick=${2:-}
picked=${3:-}
case $pick in
  "" | --only | --except) ;;
  *) echo "unknown option $pick" >&2; exit 2 ;;
esac
[ -z "$pick" ] || [ -n "$picked" ] || { echo "$pick needs a program's name" >&2; exit 2; }
[ -f "$build/windows-tests.txt" ] || { echo "no $build/windows-tests.txt" >&2; exit 2; }
# Absolute paths in Windows' form for the programs (Git Bash's cygpath): a relative one would be
# taken from whatever folder the program's call runs in. Elsewhere, as they are.
win() { if command -v cygpath >/dev/null; then cygpath -wa "$1"; else printf '%s\n' "$1"; fi; }
# Git Bash's coreutils timeout, not Windows' own timeout.exe (which only waits).
limit=()
if [ -x /usr/bin/timeout ]; then limit=(/usr/bin/timeout --kill-after=30 "${CZ_PROGRAM_LIMIT:-900}"); fi

results=$build/test-results
mkdir -p "$results"
program=$(win "$build/src/app/晨钟守时.exe")
standin=$(win "$build/tests/browser_standin/browser_standin.dll")
passed=0 failed=0

wanted() {
  case $pick in
    --only) [ "$1" = "$picked" ] ;;
    --except) [ "$1" != "$picked" ] ;;
    *) true ;;
  esac
}

run() {
  local name=$1 code=0
  shift
  wanted "$name" || return 0
  echo "== $name"
  "${limit[@]}" "$@" --gtest_output="xml:$(win "$results/$name.xml")" </dev/null || code=$?
  if [ "$code" -ne 0 ]; then
    echo "FAILED: $name (exit code $code${limit:+; 124 is the time limit})"
    failed=$((failed + 1))
  elif [ "$name" = windows_only_win ] && grep -q 'result="skipped"' "$results/$name.xml"; then
    echo "FAILED: $name skipped cases on Windows:"
    grep -o '<testcase name="[^"]*"[^>]*result="skipped"' "$results/$name.xml" | sed 's/ status=.*//'
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}

while IFS=$'\t' read -r name file filter; do
  [ -n "$name" ] || continue
  args=()
  [ -z "$filter" ] || args+=("--gtest_filter=$filter")
  case $name in
    locale_win_zh)
      # Its expectations are the zh-CN formats Wine 8 reports, which differ from Windows' own.
      echo "== $name: left out (Wine's zh-CN formats)"
      continue ;;
    version_info_win) run "$name" env CZ_PROGRAM_FILE="$program" "$build/$file" "${args[@]}" ;;
    *) run "$name" env CZ_STANDIN_DLL="$standin" "$build/$file" "${args[@]}" ;;
  esac
done <"$build/windows-tests.txt"

work=$(mktemp -d)
run e2e_driver env CZ_STANDIN_DLL="$standin" "$build/tests/e2e/e2e_driver.exe" --program "$program" \
  --call-log-program "$(win "$build/src/app/call-log/晨钟守时.exe")" --workdir "$(win "$work")"

echo "$passed programs passed, $failed failed"
[ $((passed + failed)) -gt 0 ] || { echo "no program ran" >&2; exit 1; }
[ "$failed" -eq 0 ]
