#!/usr/bin/env bash
# with-xvfb.sh WxHxD COMMAND [ARGS...]
# Runs COMMAND on an X server of its own, then ends the server.
#
# The server picks a free display itself (-displayfd) and says which once it
# takes connections. `xvfb-run -a` instead guesses a free number before its
# server starts: two tests started at once on a busy machine could guess the
# same one, and one of them failed before it ran.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 WxHxDEPTH COMMAND [ARGS...]" >&2
  exit 2
fi
screen=$1
shift

dir=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
child=""
finish() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# Two minutes: a machine busy with other work may take that long to start it.
display=""
for _ in $(seq 1200); do
  if [ "$(wc -l <"$dir/display")" -ge 1 ]; then
    display=$(head -n 1 "$dir/display")
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with-xvfb: the X server ended before it took connections:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "with-xvfb: the X server took no connections within two minutes" >&2
  exit 1
fi

# Run in the background and wait, so that a signal to this script reaches the
# trap at once and ends the command and its server with it.
DISPLAY=":$display" "$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
