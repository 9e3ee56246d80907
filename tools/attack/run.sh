#!/usr/bin/env bash
# Replays every attack against an account service and a relay started here on loopback, each with a
# legitimate client measured meanwhile; fails when a legitimate client was not served.
#   tools/attack/run.sh [--short] [path/to/skirmish]
# --short: a few seconds per attack (CI). The figures are printed for the notes.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=10
if [ "${1:-}" = "--short" ]; then seconds=3; shift; fi
bin=${1:-build/dev/src/app/skirmish}
[ -x "$bin" ] || { echo "no $bin: build it first (./x build skirmish)" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { # tcp|udp
  python3 -c "import socket,sys; s=socket.socket(type=socket.SOCK_STREAM if sys.argv[1]=='tcp' else socket.SOCK_DGRAM); s.bind(('127.0.0.1',0)); print(s.getsockname()[1])" "$1"
}

http_port=$(free_port tcp)
udp_port=$(free_port udp)
"$bin" accounts --bind 127.0.0.1 --port "$http_port" --db "$work/accounts.db" --log-level warning \
  >"$work/accounts.log" 2>&1 &
pids+=($!)
accounts_pid=$!
"$bin" relay --bind 127.0.0.1 --port "$udp_port" --log-level warning >"$work/relay.log" 2>&1 &
pids+=($!)
relay_pid=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $http_port), 0.2).close()" 2>/dev/null && break
  sleep 0.1
done

failed=()
run() { # name command...
  local name=$1; shift
  echo "== $name"
  if ! "$@"; then failed+=("$name"); fi
}
for kind in framing chunked headers slow idle logins; do
  count=8
  [ "$kind" = idle ] && count=64
  [ "$kind" = logins ] && count=100
  run "accounts $kind" timeout $((seconds + 90)) python3 tools/attack/accounts.py --port "$http_port" \
    --kind "$kind" --seconds "$seconds" --count "$count" --megabytes 50 --pid "$accounts_pid" --expect-service
done
for kind in half-open silent oversized fragments lobbies; do
  count=1100
  [ "$kind" = silent ] && count=200
  [ "$kind" = fragments ] && count=200
  [ "$kind" = lobbies ] && count=3000
  run "relay $kind" timeout $((seconds + 60)) "$bin" bench attack --port "$udp_port" --kind "$kind" \
    --seconds "$seconds" --count "$count" --rate 3000 --pid "$relay_pid" --expect-service
done
kill -0 "$accounts_pid" 2>/dev/null || failed+=("the account service died")
kill -0 "$relay_pid" 2>/dev/null || failed+=("the relay died")
if [ ${#failed[@]} -gt 0 ]; then
  echo "attacks that were not withstood: ${failed[*]}" >&2
  exit 1
fi
echo "every attack withstood"
