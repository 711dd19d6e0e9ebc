# shellcheck shell=bash
# Shared by the cluster tests (sourced): a scratch folder, a small corpus
# with its whole run, daemons started as children of the test shell, and the
# clean-up that stops them and removes everything on every way out.
#
# The corpus and the tables are under "$scratch", whose path has a space in
# it, so that every path the tests hand to sbatch, ssh and GNU parallel has
# to be quoted on the way; the daemons' own files are under "$top".

name="${0##*/}"
failed=0
fail() {
  echo "$name: $*" >&2
  # shellcheck disable=SC2034 # read by the tests that source this
  failed=1
}
die() {
  echo "$name: $*" >&2
  exit 1
}

# Skip (77) rather than fail where the programs are missing, unless in CI,
# where scripts/install-test-deps.sh has installed them.
require() {
  local missing=()
  for program in "$@"; do
    command -v "$program" >/dev/null || missing+=("$program")
  done
  [ ${#missing[@]} -eq 0 ] && return
  [ -n "${CI:-}" ] && die "missing ${missing[*]} (scripts/install-test-deps.sh installs them)"
  echo "$name: skipped, missing ${missing[*]}" >&2
  exit 77
}

pids=()
cleanups=()
top="$(mktemp -d)"
# Daemons refuse, or hang, when a folder above their sockets is not
# searchable by all; mktemp makes it 0700.
chmod 755 "$top"
scratch="$top/cluster run"
mkdir "$scratch"

cleanup() {
  local i pid
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  # Last started, first stopped; each by its pid, killed if it lingers.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid="${pids[i]}"
    kill -TERM "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Starts a daemon in the foreground as a child of this shell, its output to
# the file $1; it gets SIGTERM if the shell dies, so that a killed test
# leaves nothing behind.
start_daemon() {
  local log="$1"
  shift
  setpriv --pdeathsig TERM "$@" >>"$log" 2>&1 &
  pids+=($!)
}

# Waits up to $1 seconds for the command after it to succeed, as long as the
# last daemon started is alive.
wait_for() {
  local seconds="$1"
  shift
  local pid="${pids[${#pids[@]} - 1]}"
  local deadline=$((EPOCHSECONDS + seconds))
  while ((EPOCHSECONDS < deadline)); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Free TCP ports of 127.0.0.1, $1 of them, all different.
free_ports() {
  python3 - "$1" <<'PY'
import socket, sys
held = []
for _ in range(int(sys.argv[1])):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))
PY
}

# A corpus of five recordings in four folders (one with a space in its
# name), from the example corpus, and with "fault" one recording without its
# TextGrid, whose rows are errors.
make_corpus() {
  local corpus="$1" examples="$2" fault="${3:-}"
  mkdir -p "$corpus"
  cp -R "$examples/anna" "$examples/ben" "$corpus/"
  mkdir "$corpus/carl b" "$corpus/dora"
  cp "$examples/anna/words1.wav" "$examples/anna/words1.TextGrid" "$corpus/carl b/"
  cp "$examples/ben/sentence2.wav" "$examples/ben/sentence2.TextGrid" "$corpus/dora/"
  if [ -n "$fault" ]; then cp "$examples/anna/words1.wav" "$corpus/ben/no-grid.wav"; fi
}
