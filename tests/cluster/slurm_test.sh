#!/usr/bin/env bash
# The Slurm array job script run by a real Slurm: a one-node cluster (munged,
# slurmctld, slurmd) started here, every file of it in a scratch folder, no
# systemd. The script, as shipped, is submitted with sbatch --array=1-3 and
# the join as a job that depends on the array; the joined table must be the
# whole run's, byte for byte, and each task's table the same shard run here.
#
# Usage: slurm_test.sh BIN_DIR SOURCE_DIR ok|failed-shard
#   ok            every recording is measured; every task ends COMPLETED.
#   failed-shard  one recording has no TextGrid: the task holding it ends
#                 FAILED with its table whole, and the join, run afterany,
#                 still gives the whole run's table.
set -euo pipefail
bin="$(cd "$1" && pwd)"
source_dir="$2"
mode="$3"
# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
case "$mode" in ok | failed-shard) ;; *) die "unknown mode $mode" ;; esac
require munged slurmctld slurmd sbatch scontrol setpriv python3
[ "$(id -u)" -eq 0 ] || {
  [ -n "${CI:-}" ] && die "needs root, to run slurmd"
  echo "$name: skipped, slurmd needs root" >&2
  exit 77
}
script="$source_dir/docs/cluster/vowelstart-corpus.sbatch"
export PATH="$bin:$PATH"

# --- a one-node Slurm ----------------------------------------------------------
slurm="$top/slurm"
mkdir -p "$slurm/munge" "$slurm/state" "$slurm/spool"
chmod 755 "$slurm"
mungekey --create --keyfile="$slurm/munge.key" 2>/dev/null ||
  { head -c 1024 /dev/urandom >"$slurm/munge.key" && chmod 600 "$slurm/munge.key"; }
socket="$slurm/munge/munge.socket"
start_daemon "$slurm/munged.out" munged --foreground --force --socket="$socket" --key-file="$slurm/munge.key" \
  --pid-file="$slurm/munged.pid" --log-file="$slurm/munged.log" --seed-file="$slurm/munged.seed"
wait_for 10 test -S "$socket" || die "munged did not start: $(tail -3 "$slurm/munged.out" 2>&1)"

read -r ctld_port slurmd_port < <(free_ports 2)
host="$(hostname -s)"
# The node claims 2 CPUs and 2000 MB whatever it has (config_overrides), so
# that the script's 4 CPUs per task are refused here as on any 2-CPU node.
cat >"$slurm/slurm.conf" <<CONF
ClusterName=vowelstart
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$slurm/state
SlurmdSpoolDir=$slurm/spool
SlurmctldPidFile=$slurm/slurmctld.pid
SlurmdPidFile=$slurm/slurmd.pid
SlurmctldLogFile=$slurm/slurmctld.log
SlurmdLogFile=$slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
EnforcePartLimits=ALL
SlurmdParameters=config_overrides
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=2 RealMemory=2000 State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$slurm/slurm.conf"
start_daemon "$slurm/slurmctld.out" slurmctld -D -i -f "$SLURM_CONF"
wait_for 10 scontrol ping ||
  die "slurmctld did not start: $(tail -3 "$slurm/slurmctld.out" 2>&1)"
start_daemon "$slurm/slurmd.out" slurmd -D -f "$SLURM_CONF"
# shellcheck disable=SC2317 # called by wait_for
node_idle() { [ "$(sinfo -h -N -o %t)" = idle ]; }
wait_for 10 node_idle || die "slurmd did not start: $(tail -3 "$slurm/slurmd.out" 2>&1)"
# Jobs still there on the way out are cancelled before the daemons stop.
# shellcheck disable=SC2016 # expanded then
cleanups+=('timeout 10 scancel --quiet --user="$(id -un)" 2>/dev/null')

# --- the run -------------------------------------------------------------------
work="$scratch/work"
corpus="$work/corpus"
mkdir -p "$work"
make_corpus "$corpus" "$source_dir/examples/corpus" "$([ "$mode" = failed-shard ] && echo fault)"
whole_status=0
vowelstart-corpus --no-progress -o "$work/whole.csv" "$corpus" 2>/dev/null || whole_status=$?
if [ "$mode" = ok ]; then want_whole=0; else want_whole=1; fi
[ "$whole_status" -eq "$want_whole" ] || die "the whole run ended with $whole_status"
cd "$work"

# As shipped, the script asks for 4 CPUs per task: a 2-CPU node is refused at
# submission. -c on the command line overrides it.
if [ "$mode" = ok ]; then
  status=0
  err="$(sbatch --array=1-3 "$script" "$corpus" "$work/out" 2>&1)" || status=$?
  [ "$status" -ne 0 ] || fail "4 CPUs per task were accepted on a 2-CPU node: $err"
  case "$err" in
    *"More processors requested than permitted"* | *"node configuration is not available"*) ;;
    *) fail "refused with: $err" ;;
  esac
fi
array="$(sbatch --parsable --array=1-3 -c 1 "$script" "$corpus" "$work/out")" ||
  die "sbatch refused the array"
join="$(sbatch --parsable --dependency=afterany:"$array" \
  --wrap 'vowelstart-corpus --join -o out/all.csv out/shard-*.csv')" ||
  die "sbatch refused the join"

# Polled: sbatch --wait returns long after the jobs end.
ended() {
  local states
  states="$(scontrol -o show job "$array"; scontrol -o show job "$join")" || return 1
  ! grep -qE 'JobState=(PENDING|CONFIGURING|RUNNING|COMPLETING|SUSPENDED|REQUEUED)' <<<"$states"
}
deadline=$((EPOCHSECONDS + 60))
until ended || ((EPOCHSECONDS >= deadline)); do sleep 0.1; done
ended || die "jobs still not ended after 60 s: $(scontrol -o show job; tail -3 "$slurm/slurmctld.log")"

# --- what they left ----------------------------------------------------------------
field() { grep -o " $1=[^ ]*" | cut -d= -f2; }
failed_tasks=0
seen=""
for k in 1 2 3; do
  line="$(scontrol -o show job "${array}_$k")"
  state="$(field JobState <<<"$line")" exit_code="$(field ExitCode <<<"$line")"
  seen+="task $k $state $exit_code, "
  table="$work/out/shard-$k.csv"
  [ -f "$table" ] || {
    fail "task $k left no table ($state)"
    continue
  }
  # A task fails exactly when its table has error rows.
  if grep -q ',error,' "$table"; then
    failed_tasks=$((failed_tasks + 1))
    [ "$state $exit_code" = "FAILED 1:0" ] || fail "task $k, with error rows, ended $state $exit_code"
    grep -q ',ok,' "$table" || fail "task $k's table stops at its error rows"
  else
    [ "$state $exit_code" = "COMPLETED 0:0" ] || fail "task $k ended $state $exit_code"
  fi
  # The same shard run here gives the same table.
  vowelstart-corpus --no-progress --shard "$k/3" -o "$work/local-$k.csv" "$corpus" 2>/dev/null || true
  cmp -s "$table" "$work/local-$k.csv" || fail "task $k's table is not the shard run here"
done
if [ "$mode" = ok ]; then want_failed=0; else want_failed=1; fi
[ "$failed_tasks" -eq "$want_failed" ] || fail "$failed_tasks tasks had error rows"
join_state="$(scontrol -o show job "$join" | field JobState)"
[ "$join_state" = COMPLETED ] || fail "the join ended $join_state: $(cat "slurm-$join.out")"
cmp "$work/out/all.csv" "$work/whole.csv" || fail "the joined table is not the whole run's"
[ "$(wc -l <"$work/whole.csv")" -gt 20 ] || fail "the whole run's table is short"
[ "$failed" -eq 0 ] &&
  echo "$name: $mode: ${seen}join $join_state; the joined table is the whole run's"
exit "$failed"
