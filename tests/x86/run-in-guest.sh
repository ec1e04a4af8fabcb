#!/usr/bin/env bash
# Runs in the emulated 32-bit PC (scripts/test-x86 boots it): the 32-bit Windows build's test programs
# under wine32, and the end-to-end cases against its program and call-log build, as the 64-bit build's
# run under Wine on the host. The work tree is mounted read-only at the path it has on the host; the
# Wine prefix made when the image was built (/root/wineprefix) is used as it is, since the guest's disk
# is thrown away after the run. Each program's output goes to <results>/<name>.log; one line a program,
# then "x86: N passed, N failed, N skipped", counting test cases (a program that ends without
# GoogleTest's summary counts as one failed case).
#   run-in-guest.sh --build <build folder> --source <work tree> --results <dir> [--smoke]
#                   [--only <name>[,<name>...]] [--filter <GoogleTest filter>]
# --smoke: only the end-to-end cases of the smoke run (start-up, a countdown firing, a clock cycle over
# the network, the version check, the tray).
# --only: only these of the runs this script reports (e2e_main_window, e2e_silent_resolver, a program's
# name in windows-tests.txt, contract_win32_dpi120, net_transport_private_network_win,
# net_transport_private_network_aaaa_win).
# --filter: the cases to run of them, in place of their own filters.
set -uo pipefail
build="" source="" results="" smoke="" only="" filter=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --smoke) smoke=1; shift ;;
    --only) only=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "usage: run-in-guest.sh --build <dir> --source <dir> --results <dir> [--smoke] [--only <names>] [--filter <filter>]" >&2
       exit 2 ;;
  esac
done
mkdir -p "$results"
smoke_cases='MainWindow.OpensWithItsCaptionMenuBarAndFixedBorder:MainWindow.StartShowsTheClientTimeOfDayAndTodaysDate'
smoke_cases+=':Scheduling.AOneMinuteCountdownFiresOnceWithEachAction'
smoke_cases+=':ClockCorrection.ReadsTheTimePageShowsTheServerTimeAndAsksToSetTheClock'
smoke_cases+=':MakersServer.TheVersionCheckShowsTheMessageTheAnswerMeans:ShellAndTray.MinimiseToTheTrayAndBack'

up() { cut -d' ' -f1 /proc/uptime; }
wanted() { [ -z "$only" ] || [[ ",$only," == *",$1,"* ]]; }
# The filter a run is given: --filter's, else its own (which may be none).
cases() { if [ -n "$filter" ]; then echo "--gtest_filter=$filter"; elif [ -n "$1" ]; then echo "--gtest_filter=$1"; fi; }
export WINEDEBUG=-all WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree=d' TMPDIR=/var/tmp
export WINEPREFIX=/root/wineprefix
[ -f "$WINEPREFIX/.cz-ready" ] || { echo "the image holds no Wine prefix"; exit 2; }
work=/var/tmp/cz
# The build's programs and libraries are copied to the guest's disk and put in place of the build folder:
# Wine maps them, and a mapping of a file over 9p reads zeros for parts of a large program (the
# driver's wmain was all zeros).
local_build=$work/build
mkdir -p "$local_build"
(cd "$build" && find . \( -name CMakeFiles -o -name googletest -o -name _CPack_Packages -o -name 'wineprefix*' \) -prune -o \
  -type f \( -name '*.exe' -o -name '*.dll' -o -name windows-tests.txt -o -name CMakeCache.txt \) -print0 |
  xargs -0 cp --parents -t "$local_build") || { echo "could not copy the build"; exit 2; }
mount --bind "$local_build" "$build" || { echo "could not put the copy in place of the build folder"; exit 2; }
echo "T build_copied $(up) ($(du -sm "$local_build" | cut -f1) MB)"
# Debian's minimal base has neither file; run-e2e.sh and in-private-network.sh mount their own over them.
[ -e /etc/hosts ] || printf '127.0.0.1 localhost\n::1 localhost ip6-localhost\n' >/etc/hosts
[ -e /etc/resolv.conf ] || : >/etc/resolv.conf
mkdir -p "$work"
standin="Z:$build/tests/browser_standin/browser_standin.dll"
maker_host=$(sed -n 's/^CZ_MAKER_HOST:STRING=//p' "$build/CMakeCache.txt")

passed=0 failed=0 skipped=0
# count <name> <exit code> <seconds>: adds the cases of <results>/<name>.log to the totals
count() {
  local log=$results/$1.log rc=$2 p f s
  p=$(sed -n -E 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$log" | tail -n1)
  f=$(sed -n -E 's/^\[  FAILED  \] ([0-9]+) tests?, listed below:.*/\1/p' "$log" | tail -n1)
  s=$(sed -n -E 's/^\[  SKIPPED \] ([0-9]+) tests?, listed below:.*/\1/p' "$log" | tail -n1)
  if [ -z "$p" ] || { [ "$rc" -ne 0 ] && [ -z "$f" ]; }; then
    # No summary, or a failure the summary does not show (a crash after it, a timeout).
    f=$(( ${f:-0} + 1 ))
  fi
  p=${p:-0} f=${f:-0} s=${s:-0}
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  echo "$1: $p passed, $f failed, $s skipped (exit code $rc, $3 s)"
  [ "$f" -eq 0 ] || grep -a -E '^\[  FAILED  \] [A-Za-z]' "$log" | sed 's/ (.*//; s/\r$//' | sort -u | sed 's/^/  /'
}

# A display for everything; Wine's server stays up between the programs.
Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
xvfb=$!
i=0
while [ ! -e /tmp/.X11-unix/X7 ] && [ $i -lt 300 ]; do sleep 0.2; i=$((i + 1)); done
export DISPLAY=:7
echo "T display $(up)"
# A program that crashes gets its backtrace written to its output, with no dialog waiting on the display.
LC_ALL=C wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
echo "T crash_dialog_off $(up)"

# --- The end-to-end cases (first: their prefix is copied from the untouched one). ---------------------
e2e() {  # e2e <name> <limit in s> <run-e2e.sh arguments...>
  local name=$1 limit=$2 start=$SECONDS rc
  shift 2
  mkdir -p "$work/$name"
  # run-e2e.sh copies its template for the run; the template itself is the baked prefix, linked.
  [ -d "$work/$name/wineprefix-template" ] || cp -al "$WINEPREFIX" "$work/$name/wineprefix-template"
  CZ_STANDIN_DLL=$standin timeout -k 20 "$limit" bash "$source/tests/e2e/run-e2e.sh" \
    --driver "$build/tests/e2e/e2e_driver.exe" --program "$build/src/app/晨钟守时.exe" \
    --call-log-program "$build/src/app/call-log/晨钟守时.exe" --maker-host "$maker_host" \
    --work "$work/$name" "$@" >"$results/$name.log" 2>&1 </dev/null
  rc=$?
  count "$name" "$rc" $((SECONDS - start))
}
routes=(--routes "$source/tests/e2e/loopback-routes.json" --loopback-host www.hko.gov.hk)
if [ -n "$smoke" ]; then
  e2e e2e_smoke 2400 "${routes[@]}" -- "--gtest_filter=$smoke_cases"
else
  if wanted e2e_main_window; then
    filtered=$(cases "")
    e2e e2e_main_window 7200 "${routes[@]}" ${filtered:+-- "$filtered"}
  fi
  wanted e2e_silent_resolver && e2e e2e_silent_resolver 1800 --silent-resolver -- "$(cases 'SilentResolver.*')"
fi
echo "T e2e_done $(up)"

# --- The test programs the build lists (the ones the Windows workflow runs). --------------------------
run() {  # run <name> <limit in s> <environment and command...>
  local name=$1 limit=$2 start=$SECONDS rc
  shift 2
  (cd "$work" && timeout -k 20 "$limit" env "$@" >"$results/$name.log" 2>&1 </dev/null)
  rc=$?
  # What a program that ran out of time left running ends with the prefix's server.
  [ $rc -lt 124 ] || wineserver -k 2>/dev/null
  count "$name" "$rc" $((SECONDS - start))
}
if [ -z "$smoke" ]; then
  # One server for all the programs: each start of one costs seconds here.
  wineserver -p 2>/dev/null
  while IFS=$'\t' read -r name file own; do
    if [ -z "$name" ] || ! wanted "$name"; then continue; fi
    args=()
    filtered=$(cases "$own")
    [ -z "$filtered" ] || args+=("$filtered")
    lang=zh_CN.UTF-8
    [ "$name" != locale_win_en ] || lang=en_US.UTF-8
    # The image's prefix is at Wine's default of 96 DPI; contract_win32 checks the screen has it.
    run "$name" 2400 LC_ALL=$lang CZ_WINE_DPI=96 CZ_STANDIN_DLL="$standin" wine "$build/$file" "${args[@]}"
  done <"$build/windows-tests.txt"
  # The main form's cases again at 120 DPI, as ctest runs them (contract_win32_dpi120). Wine reads the
  # user's value first and the machine's after, so both are set; the disk is thrown away afterwards.
  if grep -q '^contract_win32	' "$build/windows-tests.txt" && wanted contract_win32_dpi120; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
      /v LogPixels /t REG_DWORD /d 120 /f >/dev/null 2>&1
    wineserver -k 2>/dev/null; wineserver -w
    wineserver -p 2>/dev/null
    filtered=$(cases 'Win32MainForm.*')
    run contract_win32_dpi120 1200 LC_ALL=zh_CN.UTF-8 CZ_WINE_DPI=120 wine "$build/tests/contract/contract_win32.exe" \
      "$filtered"
  fi
  # The shared server ends here: in-private-network.sh waits for the prefix it copies to have none.
  wineserver -k 2>/dev/null
  wineserver -w
  # The transport's cases that need names of their own, in a private network with its own Wine server.
  if grep -q '^net_transport_win	' "$build/windows-tests.txt" && wanted net_transport_private_network_win; then
    run net_transport_private_network_win 1200 LC_ALL=zh_CN.UTF-8 \
      bash "$source/tests/net/in-private-network.sh" --wine-prefix "$WINEPREFIX" wine \
      "$build/tests/windows/net_transport_win.exe" "$(cases 'NetPrivateNetwork.*')"
  fi
  # The dropped-AAAA case, with tests/e2e/silent-resolver.py answering A queries (glibc takes no answer
  # from the test program's own socket under Wine).
  if grep -q '^net_transport_win	' "$build/windows-tests.txt" && wanted net_transport_private_network_aaaa_win; then
    run net_transport_private_network_aaaa_win 1200 LC_ALL=zh_CN.UTF-8 CZ_RESOLVER_ANSWERS_A=1 \
      bash "$source/tests/net/in-private-network.sh" --wine-prefix "$WINEPREFIX" wine \
      "$build/tests/windows/net_transport_win.exe" "$(cases 'NetPrivateNetwork.AResolverThatDropsAaaaQueries*')"
  fi
fi
kill "$xvfb" 2>/dev/null
echo "T done $(up)"
echo "x86: $passed passed, $failed failed, $skipped skipped"
