#!/bin/bash
# A Slurm array job: each task runs vowelstart-corpus on one shard of a
# corpus, on the processors Slurm gives it, and writes that shard's table.
#
#   sbatch --array=1-8 vowelstart-corpus.sbatch CORPUS OUTDIR [options...]
#
# Task K of N takes the recordings at positions K, K+N, K+2N, ... (from 1)
# of the corpus sorted by path, so the N tables hold every recording once.
# Join them, once every task has ended, into the table one run would write:
#
#   vowelstart-corpus --join -o OUTDIR/all.csv OUTDIR/shard-*.csv
#
# (with sbatch, a job of its own: --dependency=afterany:<the array's job id>).
# Options after OUTDIR go to every task, e.g. -l 1024 or --textgrids DIR: the
# shards never write the same TextGrid.
#
# Each task asks for 4 processors. On nodes with fewer, give -c N (N at most
# a node's processors) to sbatch: it overrides the line below. Otherwise the
# job is refused (EnforcePartLimits=ALL) or pends for ever.
#
# A task whose table has error rows ends with status 1, which Slurm shows as
# FAILED; its table is complete, and the join takes it: join with afterany,
# as above, since afterok never runs after a failed task. A task that left
# no table (cancelled, out of time) is run again as the shard it was, K of N,
# e.g. sbatch -c 4 --wrap 'vowelstart-corpus --shard K/N -o OUTDIR/shard-K.csv
# CORPUS', not with --array=K, which asks for shard K of 1.
#
# To check a cluster run, run a shard here on the same corpus path with the
# same options and compare: vowelstart-corpus --shard 2/8 -o check.csv CORPUS
# && cmp check.csv OUTDIR/shard-2.csv (or the whole run with OUTDIR/all.csv).
#SBATCH --job-name=vowelstart-corpus
#SBATCH --array=1-8
#SBATCH --cpus-per-task=4
#SBATCH --mem-per-cpu=500M
#SBATCH --time=02:00:00
#SBATCH --output=vowelstart-corpus-%A_%a.log
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: sbatch --array=1-N $0 CORPUS OUTDIR [options...]" >&2
  exit 2
fi
corpus="$1" out="$2"
shift 2
mkdir -p "$out"
task="${SLURM_ARRAY_TASK_ID:?not a task of an array job}"
tasks="${SLURM_ARRAY_TASK_COUNT:?not a task of an array job}"
exec "${VOWELSTART_CORPUS:-vowelstart-corpus}" --no-progress -j "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$task/$tasks" -o "$out/shard-$task.csv" "$@" -- "$corpus"
