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
# shards never write the same TextGrid. A task whose table has error rows
# ends with status 1, which Slurm shows as FAILED; its table is complete.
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
