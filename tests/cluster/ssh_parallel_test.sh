#!/usr/bin/env bash
# Shards spread over machines by GNU parallel's --sshlogin: docs/scale.md's
# commands for several machines, run as written, against a private sshd
# started here on a free port of 127.0.0.1 and reached under three host
# names. Each joined table must be the whole run's, byte for byte, and every
# shard must have run in an ssh login.
#
# Usage: ssh_parallel_test.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin="$(cd "$1" && pwd)"
source_dir="$2"
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
require sshd ssh ssh-keygen parallel rsync setpriv python3

# --- a private sshd ------------------------------------------------------------
ssh_dir="$top/ssh"
remote_bin="$top/remote-bin"
mkdir -p "$ssh_dir" "$remote_bin"
ssh-keygen -q -t ed25519 -N '' -C host -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -C client -f "$ssh_dir/client_key"
# The machines' vowelstart-corpus notes every run, so that the test knows the
# shards ran in ssh logins and not here.
cat >"$remote_bin/vowelstart-corpus" <<WRAPPER
#!/bin/sh
echo "\$*" >>'$top/remote-runs'
exec '$bin/vowelstart-corpus' "\$@"
WRAPPER
chmod 755 "$remote_bin/vowelstart-corpus"
# The login's PATH finds it. Debian's bash reads ~/.bashrc in an ssh login
# unless SHLVL says it is a nested shell: this machine's takes a second and
# more, and the test's machines are plain.
echo "environment=\"PATH=$remote_bin:/usr/bin:/bin\",environment=\"SHLVL=1\",environment=\"PARALLEL_HOME=$top/remote-parallel\" $(cat "$ssh_dir/client_key.pub")" \
  >"$ssh_dir/authorized_keys"
chmod 600 "$ssh_dir/authorized_keys"

# --workdir ... makes its folders under the login's home: .parallel is
# removed on the way out if it was not there.
login_home="$(getent passwd "$(id -un)" | cut -d: -f6)"
# --workdir . finds the folder's path from the home, as on a user's machine.
export HOME="${HOME:-$login_home}"
# shellcheck disable=SC2016 # expanded then
if [ ! -e "$login_home/.parallel" ]; then cleanups+=('rm -rf "$login_home/.parallel"'); fi

# Privilege separation needs /run/sshd when sshd runs as root; made, and
# removed, only where it is missing.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 755 /run/sshd
  cleanups+=('rmdir /run/sshd')
fi
read -r port < <(free_ports 1)
cat >"$ssh_dir/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
PidFile none
AuthorizedKeysFile $ssh_dir/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
# Its files are under /tmp, which all may write to.
StrictModes no
PermitUserEnvironment PATH,SHLVL,PARALLEL_HOME
LogLevel INFO
CONF
cat >"$ssh_dir/config" <<CONF
Host node1 node2 node3
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $ssh_dir/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $ssh_dir/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
CONF
echo "[127.0.0.1]:$port $(cat "$ssh_dir/host_key.pub")" >"$ssh_dir/known_hosts"
start_daemon "$ssh_dir/sshd.out" "$(command -v sshd)" -D -e -f "$ssh_dir/sshd_config"
wait_for 10 ssh -F "$ssh_dir/config" node1 true ||
  die "sshd did not start, or refused the login: $(tail -3 "$ssh_dir/sshd.out")"

# GNU parallel logs in with this ssh, and keeps its own files here.
export PARALLEL_SSH="ssh -F $ssh_dir/config"
export PARALLEL_HOME="$top/parallel"
export PATH="$bin:$PATH"

# --- docs/scale.md's commands ------------------------------------------------------
# The indented block after the line "<!-- cluster-test: $1 -->".
doc_block() {
  awk -v marker="<!-- cluster-test: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^    / { print substr($0, 5); started = 1; next }
    found && started { exit }
  ' "$source_dir/docs/scale.md"
}

for block in shared return; do
  work="$scratch/$block"
  mkdir -p "$work"
  make_corpus "$work/corpus" "$source_dir/examples/corpus"
  cd "$work"
  # The whole run, on the path the command gives its shards.
  case "$block" in
    shared) corpus=corpus/ ;;
    return) corpus="$PWD/corpus/" ;;
  esac
  vowelstart-corpus --no-progress -o "$top/whole-$block.csv" "$corpus" 2>/dev/null ||
    fail "$block: the whole run failed"
  commands="$(doc_block "$block")"
  [ -n "$commands" ] || die "docs/scale.md has no block marked $block"
  rm -f "$top/remote-runs"
  bash -euo pipefail -c "$commands" >"$top/out" 2>&1 ||
    fail "$block: the commands failed: $(cat "$top/out")"
  cmp "$work/all.csv" "$top/whole-$block.csv" || fail "$block: the joined table is not the whole run's"
  runs="$(sort "$top/remote-runs" 2>/dev/null | cut -d' ' -f2,3 | tr '\n' ' ')"
  [ "$runs" = "--shard 1/3 --shard 2/3 --shard 3/3 " ] ||
    fail "$block: the shards run in ssh logins were: $runs"
  if [ "$block" = return ]; then
    # The tables came back here, and nothing is left in the machines' folders.
    left="$(find "$login_home/.parallel/tmp" -name 'shard*.csv' 2>/dev/null || true)"
    [ -z "$left" ] || fail "return: tables left on the machines: $left"
  fi
  cd "$top"
done
logins="$(grep -c 'Accepted publickey' "$ssh_dir/sshd.out" || true)"
[ "$logins" -ge 6 ] || fail "sshd accepted $logins logins"
[ "$(wc -l <"$top/whole-shared.csv")" -gt 20 ] || fail "the whole run's table is short"
[ "$failed" -eq 0 ] &&
  echo "$name: docs/scale.md's two commands ran 3 shards over ssh; each join is the whole run's table"
exit "$failed"
