#!/usr/bin/env bash
# Runs the end-to-end driver against the program under Wine, confined so that nothing it does can reach
# the host's clock or the network:
#   - the clock capability is dropped from the bounding set (capsh), so a clock change the program asks
#     for cannot reach the host even through Wine's server;
#   - a private network namespace (unshare -n) leaves only loopback, and in a private mount namespace
#     (unshare -m) an /etc/hosts of its own sends the program's servers' names to loopback: the
#     maker's host (--maker-host) to 127.0.0.1, where the driver's stand-in server answers, and each
#     --loopback-host to 127.0.0.2, where loopback-server.py answers from --routes;
#   - a throwaway Wine prefix, copied fresh for every run from a template made once under --work;
#   - a private Xvfb when there is no DISPLAY.
# With --silent-resolver, the names the hosts file does not hold go to a name server on 127.0.0.53 that
# reads every query and never answers (silent-resolver.py), and the driver is told so; the system's
# resolver waits 30 s for it, twice, so a lookup hangs for a minute, as behind several dead servers.
# With --shots, each screenshot the driver asks for is saved there as e2e-<name>.png (the opened window
# as e2e-main-window.png, and the pictures of the scenarios). The exit code is the driver's.
#
# usage: run-e2e.sh --driver <e2e_driver.exe> --program <program.exe> [--call-log-program <program.exe>]
#                   [--maker-host <name>] --work <dir> [--shots <dir>]
#                   [--routes <json> [--loopback-host <name>]...] [--silent-resolver]
#                   [-- <extra driver/gtest arguments>]
set -euo pipefail

usage() {
  sed -n '2,22p' "$0" >&2
  exit 2
}

self="$(readlink -f "$0")"
driver="" program="" call_log_program="" work="" shots="" maker_host="" routes="" silent_resolver=""
loopback_hosts=()
extra=()
args=("$@")
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver="$(readlink -f "$2")"; shift 2 ;;
    --program) program="$(readlink -f "$2")"; shift 2 ;;
    --call-log-program) call_log_program="$(readlink -f "$2")"; shift 2 ;;
    --routes) routes="$(readlink -f "$2")"; shift 2 ;;
    --loopback-host) loopback_hosts+=("$2"); shift 2 ;;
    --maker-host) maker_host="$2"; shift 2 ;;
    --silent-resolver) silent_resolver=1; shift ;;
    --work) work="$2"; shift 2 ;;
    --shots) shots="$2"; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) usage ;;
  esac
done
[ -n "$driver" ] && [ -n "$program" ] && [ -n "$work" ] || usage
for f in "$driver" "$program"; do
  [ -f "$f" ] || { echo "run-e2e: no such file: $f" >&2; exit 2; }
done
mkdir -p "$work"
work="$(readlink -f "$work")"

log() { echo "run-e2e: $*" >&2; }

# --- Confinement: re-run this script inside it. ---------------------------------------------------------
if [ -z "${CZ_E2E_CONFINED:-}" ]; then
  export CZ_E2E_CONFINED=1
  inner=("$self" "${args[@]}")
  # Bit 25 of the bounding set is CAP_SYS_TIME.
  bounding=$(awk '/^CapBnd:/ {print $2}' /proc/self/status)
  if (( (0x$bounding >> 25) & 1 )); then
    command -v capsh >/dev/null || { log "capsh is missing (package libcap2-bin); refusing to run without it"; exit 2; }
    wrap=(capsh --drop=cap_sys_time --)
  else
    wrap=()  # this process could never set the clock anyway
  fi
  if unshare -mn true 2>/dev/null; then
    net=(unshare -mn --)
    export CZ_E2E_OWN_NETWORK=1
  else
    log "cannot make private network and mount namespaces; the program runs with the host's network"
    net=()
  fi
  if [ ${#wrap[@]} -gt 0 ]; then
    exec "${wrap[@]}" -c 'exec "$@"' run-e2e "${net[@]}" "${inner[@]}"
  fi
  exec "${net[@]}" "${inner[@]}"
fi

bounding=$(awk '/^CapBnd:/ {print $2}' /proc/self/status)
if (( (0x$bounding >> 25) & 1 )); then
  log "the clock capability is still held; stopping"
  exit 2
fi
# Loopback only: the program's online peers (when a test provides them) listen on 127.0.0.1.
ip link set lo up 2>/dev/null || true
# The maker's host name leads to 127.0.0.1, in this mount namespace only; without namespaces of its
# own the run leaves the host's name lookup alone and the scenarios that serve that name are skipped.
# The servers the routes file stands in for lead to 127.0.0.2, where loopback-server.py answers.
maker_args=()
if [ -n "$maker_host" ]; then maker_args=(--maker-host "$maker_host"); fi
if { [ -n "$routes" ] || [ -n "$silent_resolver" ]; } && [ -z "${CZ_E2E_OWN_NETWORK:-}" ]; then
  log "no namespaces of its own: cannot send the servers' names to loopback"
  exit 2
fi
if [ -n "${CZ_E2E_OWN_NETWORK:-}" ] && { [ -n "$maker_host" ] || [ -n "$routes" ] || [ -n "$silent_resolver" ]; }; then
  {
    printf '127.0.0.1 localhost\n::1 localhost\n'
    [ -z "$maker_host" ] || printf '127.0.0.1 %s\n' "$maker_host"
    for h in "${loopback_hosts[@]}"; do printf '127.0.0.2 %s\n' "$h"; done
  } >"$work/hosts"
  if mount --bind "$work/hosts" /etc/hosts; then
    [ -z "$maker_host" ] || maker_args+=(--maker-host-on-loopback)
  else
    log "cannot map the servers' names to loopback; the scenarios that serve them are skipped"
    routes=""
  fi
fi

# --- Display. --------------------------------------------------------------------------------------------
xvfb_pid=""
shooter_pid=""
driver_pid=""
server_pid=""
resolver_pid=""
prefix=""
cleanup() {
  set +e
  if [ -n "$driver_pid" ] && kill -0 "$driver_pid" 2>/dev/null; then kill "$driver_pid"; fi
  if [ -n "$shooter_pid" ]; then kill "$shooter_pid" 2>/dev/null; wait "$shooter_pid" 2>/dev/null; fi
  # Ends every Windows process of this run's own prefix, and its server.
  if [ -n "$prefix" ] && [ -d "$prefix" ]; then WINEPREFIX="$prefix" wineserver -k 2>/dev/null; fi
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; fi
  if [ -n "$resolver_pid" ]; then kill "$resolver_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for() {  # wait_for <seconds> <command...>: polls until the command succeeds
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { log "Xvfb is missing (package xvfb)"; exit 2; }
  rm -f "$work/xvfb.display"
  # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/xvfb.display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! wait_for 60 test -s "$work/xvfb.display"; then
    log "Xvfb did not start; see $work/xvfb.log"
    exit 2
  fi
  export DISPLAY=":$(head -n1 "$work/xvfb.display")"
fi
log "display $DISPLAY"

# --- Wine prefix. ----------------------------------------------------------------------------------------
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=d}"
# The program's Chinese renders where the ANSI code page is 936.
export LC_ALL=zh_CN.UTF-8
locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' || log "locale zh_CN.UTF-8 is not installed; Chinese may not render"

template="$work/wineprefix-template"
if [ ! -f "$template/.cz-ready" ]; then
  (
    flock 9
    if [ ! -f "$template/.cz-ready" ]; then
      log "initialising the Wine prefix (once; takes a while)"
      rm -rf "$template"
      export WINEPREFIX="$template"
      wineboot -i >"$work/wineboot.log" 2>&1 || true
      # Without a window manager every hide of a top-level window would wait for one.
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
      # Chinese glyphs for Tahoma under any host locale.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v Tahoma /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
      wineserver -w
      [ -d "$template/drive_c/windows" ] || { log "wineboot failed; see $work/wineboot.log"; exit 2; }
      touch "$template/.cz-ready"
    fi
  ) 9>"$work/wineprefix-template.lock"
fi

# Wine draws the caption buttons with the Marlett font, which Debian ships apart (fonts-wine) where a
# prefix does not look for it.
if [ ! -f "$template/drive_c/windows/Fonts/marlett.ttf" ] && [ -f /usr/share/wine/fonts/marlett.ttf ]; then
  mkdir -p "$template/drive_c/windows/Fonts" && cp /usr/share/wine/fonts/marlett.ttf "$template/drive_c/windows/Fonts/"
fi

# Every run starts from the same clean state: nothing the program stored last time is seen again.
prefix="$work/wineprefix-run"
rm -rf "$prefix"
cp -a "$template" "$prefix"
export WINEPREFIX="$prefix"
[ -L "$prefix/dosdevices/z:" ] || { log "the prefix has no Z: drive"; exit 2; }

winpath() { local p="$1"; printf 'Z:%s' "${p//\//\\}"; }

# --- The program's online peers, on loopback under their real names. ------------------------------------
server_args=()
if [ -n "$routes" ]; then
  [ -f "$routes" ] || { log "no such routes file: $routes"; exit 2; }
  rm -f "$work/server.ready" "$work/server.log"
  touch "$work/server.log"
  python3 "$(dirname "$self")/loopback-server.py" --routes "$routes" --log "$work/server.log" --address 127.0.0.2 \
    --ready "$work/server.ready" >"$work/server.out" 2>&1 &
  server_pid=$!
  wait_for 20 test -e "$work/server.ready" || { log "the loopback server did not start; see $work/server.out"; exit 2; }
  log "loopback server for: ${loopback_hosts[*]}"
  server_args=(--server-log "$(winpath "$work/server.log")")
fi

if [ -n "$silent_resolver" ]; then
  printf 'nameserver 127.0.0.53\noptions timeout:30 attempts:2\n' >"$work/resolv.conf"
  mount --bind "$work/resolv.conf" /etc/resolv.conf || { log "cannot point the name lookup at the silent resolver"; exit 2; }
  rm -f "$work/resolver.ready"
  python3 "$(dirname "$self")/silent-resolver.py" --ready "$work/resolver.ready" --count "$work/resolver.count" \
    >"$work/resolver.out" 2>&1 &
  resolver_pid=$!
  wait_for 20 test -e "$work/resolver.ready" || { log "the silent resolver did not start; see $work/resolver.out"; exit 2; }
  server_args+=(--silent-resolver)
fi

appdir="$work/appdir"
rm -rf "$appdir"
mkdir -p "$appdir"

call_log_args=()
if [ -n "$call_log_program" ]; then
  [ -f "$call_log_program" ] || { echo "run-e2e: no such file: $call_log_program" >&2; exit 2; }
  call_log_args=(--call-log-program "$(winpath "$call_log_program")")
fi

# The driver asks for a screenshot by creating <name>.request in the shot folder and waits for
# <name>.done, which comes once the picture is saved.
shot_args=()
if [ -n "$shots" ]; then
  mkdir -p "$shots"
  shots="$(readlink -f "$shots")"
  requests="$work/shots"
  rm -rf "$requests"
  mkdir -p "$requests"
  shot_args=(--shot-dir "$(winpath "$requests")")
  take_shots() {
    while :; do
      for request in "$requests"/*.request; do
        [ -e "$request" ] || continue
        name="$(basename "$request" .request)"
        rm -f "$request"
        if [[ "$name" =~ ^[a-z0-9-]+$ ]]; then
          if import -window root "$shots/e2e-$name.png" 2>>"$work/import.log"; then
            log "screenshot saved: $shots/e2e-$name.png"
          else
            log "screenshot $name failed; see $work/import.log"
          fi
        fi
        touch "$requests/$name.done"
      done
      sleep 0.1
    done
  }
  take_shots &
  shooter_pid=$!
fi

# --- Run. ------------------------------------------------------------------------------------------------
wine "$driver" --program "$(winpath "$program")" "${call_log_args[@]}" "${server_args[@]}" \
  --workdir "$(winpath "$appdir")" "${maker_args[@]}" "${shot_args[@]}" "${extra[@]}" &
driver_pid=$!

set +e
wait "$driver_pid"
rc=$?
set -e
driver_pid=""
log "driver exit code $rc"
exit "$rc"
