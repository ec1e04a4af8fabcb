#!/usr/bin/env bash
# Runs a test program in network and mount namespaces of its own, where only loopback exists and the
# names are the test's:
#   - "twofold.test" is ::1 first, then 127.0.0.1 (a name with two addresses);
#   - "manyfold.test" is ::1 25 times, then 127.0.0.1 (a run of one family ahead of the other);
#   - every other name not in /etc/hosts goes to the name server 127.0.0.53, where the test's own
#     SilentResolver reads the queries and never answers, or answers only A queries (the resolver
#     waits 30 s, twice, so a lookup hangs for the whole of a test);
#   - loopback holds fd00:c2::1 besides ::1, so the machine has IPv6 and AAAA queries are made;
#   - with CZ_RESOLVER_ANSWERS_A=1, tests/e2e/silent-resolver.py serves 127.0.0.53 instead, answering
#     A queries with 127.0.0.1 and dropping AAAA ones, which it answers with no address 10 s later so
#     that the lookups left waiting end (a Windows program's own UDP socket under Wine cannot stand in
#     for it: glibc's resolver never takes its answers).
# CZ_PRIVATE_NETWORK=1 tells the program it is there.
# With --wine-prefix, the program is a Windows one run by the given wine-run: it gets a copy of
# that prefix, so that a Wine server starts inside the namespace (Wine's server makes the sockets)
# and no other run's server is shared.
#
# usage: in-private-network.sh [--wine-prefix <prefix> <wine-run>] <program> [arguments...]
set -euo pipefail
# A step that fails says which, so that a failure before the program runs is not silent.
trap 'echo "in-private-network: line $LINENO failed with $?: $BASH_COMMAND" >&2' ERR

if [ -z "${CZ_PRIVATE_NETWORK:-}" ]; then
  export CZ_PRIVATE_NETWORK=1
  exec unshare -mn -- "$(readlink -f "$0")" "$@"
fi

ip link set lo up
# An IPv6 address other than ::1, as a machine with IPv6 has: the client makes AAAA queries only then.
ip -6 addr add fd00:c2::1/128 dev lo
dir="$(mktemp -d)"
resolver=
cleanup() {
  # The server is gone before its prefix is: a next run's copy may get the same inode, and so the
  # same server socket, which a server still on its way out would answer.
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "$resolver" ]; then kill "$resolver" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

{
  printf '127.0.0.1 localhost\n::1 twofold.test\n127.0.0.1 twofold.test\n'
  for _ in $(seq 25); do printf '::1 manyfold.test\n'; done
  printf '127.0.0.1 manyfold.test\n'
} >"$dir/hosts"
printf 'nameserver 127.0.0.53\noptions timeout:30 attempts:2\n' >"$dir/resolv.conf"
printf 'hosts: files dns\n' >"$dir/nsswitch.conf"
mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/resolv.conf" /etc/resolv.conf
mount --bind "$dir/nsswitch.conf" /etc/nsswitch.conf

if [ "${CZ_RESOLVER_ANSWERS_A:-}" = "1" ]; then
  python3 "$(dirname "$(readlink -f "$0")")/../e2e/silent-resolver.py" --answer-a --answer-dropped-after 10 \
    --ready "$dir/resolver-ready" --lifetime 600 &
  resolver=$!
  for _ in $(seq 100); do [ -f "$dir/resolver-ready" ] && break; sleep 0.1; done
  [ -f "$dir/resolver-ready" ]
fi

if [ "${1:-}" = "--wine-prefix" ]; then
  template="$2" runner="$3"
  shift 3
  # A prefix the build's runner has made once; made here first if it does not exist yet.
  [ -f "$template/.cz-ready" ] || CZ_WINEPREFIX="$template" "$runner" cmd /c exit >/dev/null 2>&1 || true
  # The template's own server may still be writing its registry after the previous test: copied once
  # it has gone, the copy is whole.
  WINEPREFIX="$template" wineserver -w 2>/dev/null || true
  cp -a "$template" "$dir/prefix"
  export CZ_WINEPREFIX="$dir/prefix" WINEPREFIX="$dir/prefix"
  set +e
  "$runner" "$@"
  rc=$?
  set -e
  exit "$rc"
fi
if [ -n "$resolver" ]; then
  set +e
  "$@"
  rc=$?
  set -e
  exit "$rc"
fi
exec "$@"
