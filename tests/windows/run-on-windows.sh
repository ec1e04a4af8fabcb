#!/usr/bin/env bash
# Runs one Windows build's tests on Windows (the Windows job of .github/workflows/windows.yml, in Git
# Bash): every test program the build lists in windows-tests.txt, the Windows-only cases included, and
# the end-to-end driver with what it needs of no set-up of Wine's (the program, the call-log build,
# the stand-in browser control); its cases that need the loopback time page, the maker's host on
# loopback or a silent resolver skip themselves. Each program writes a JUnit report to
# <build>/test-results. Ends with a line "N programs passed, N failed" and fails if one did.
#   run-on-windows.sh <build folder>      (build/windows or build/windows32, as the Linux job left it)
set -uo pipefail
build=${1:?usage: run-on-windows.sh <build folder>}
[ -f "$build/windows-tests.txt" ] || { echo "no $build/windows-tests.txt" >&2; exit 2; }
# Paths in Windows' form for the programs (Git Bash's cygpath); elsewhere, as they are.
win() { if command -v cygpath >/dev/null; then cygpath -w "$1"; else printf '%s\n' "$1"; fi; }

results=$build/test-results
mkdir -p "$results"
program=$(win "$build/src/app/晨钟守时.exe")
standin=$(win "$build/tests/browser_standin/browser_standin.dll")
passed=0 failed=0

run() {
  local name=$1
  shift
  echo "== $name"
  if "$@" --gtest_output="xml:$(win "$results/$name.xml")"; then
    passed=$((passed + 1))
  else
    echo "FAILED: $name (exit code $?)"
    failed=$((failed + 1))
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
[ "$failed" -eq 0 ]
