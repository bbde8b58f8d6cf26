#!/usr/bin/env bash
# Starts the program against the local backend and asks it to stop, N times; every run must come
# up (connect its live stream) and then exit with 0.
#   start_close_loop.sh <bin folder> [runs] [slowness]
# slowness stretches the waits for a slower build: a sanitized program took up to 13 s to close
# on a loaded machine, and its build passes 3.
set -euo pipefail
bin=$1
runs=${2:-20}
slow=${3:-1}
work=$(mktemp -d)
backend=""
cleanup() {
  [[ -n "$backend" ]] && kill "$backend" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/local_backend" --env-file "$work/env" >"$work/backend.log" 2>&1 &
backend=$!
for _ in $(seq 300); do
  [[ -s "$work/env" ]] && break
  kill -0 "$backend" 2>/dev/null || { echo "local backend did not start" >&2; cat "$work/backend.log" >&2; exit 1; }
  sleep 0.1
done
set -a
# shellcheck disable=SC1091
. "$work/env"
set +a
export QT_QPA_PLATFORM=offscreen
# Sign in to the demo account by itself, so that each run connects its live stream.
export HADREL_DEMO_AUTOSIGNIN=1
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

for run in $(seq "$runs"); do
  log="$work/run-$run.log"
  "$bin/hadrel" >"$log" 2>&1 &
  client=$!
  up=0
  for _ in $(seq $((600 * slow))); do
    if grep -q "subscribed (gRPC)" "$log"; then up=1; break; fi
    kill -0 "$client" 2>/dev/null || break
    sleep 0.05
  done
  if [[ $up != 1 ]]; then
    echo "run $run: the program did not come up" >&2; cat "$log" >&2
    kill -9 "$client" 2>/dev/null || true
    exit 1
  fi
  kill -TERM "$client"
  code=0
  for _ in $(seq $((400 * slow))); do kill -0 "$client" 2>/dev/null || break; sleep 0.05; done
  if kill -0 "$client" 2>/dev/null; then
    echo "run $run: the program did not close within $((20 * slow)) s" >&2; cat "$log" >&2
    kill -9 "$client"; exit 1
  fi
  wait "$client" || code=$?
  if [[ $code != 0 ]]; then
    echo "run $run: exit code $code" >&2; cat "$log" >&2; exit 1
  fi
done
echo "$runs runs started and closed with exit code 0"
