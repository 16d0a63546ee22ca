#!/bin/bash
# A Slurm array of 8 tasks over one sites file: task K crawls the entries K, K+8, ...
#SBATCH --job-name=sitemaps
#SBATCH --array=0-7
#SBATCH --cpus-per-task=2
#SBATCH --time=04:00:00
#SBATCH --signal=B:TERM@120
set -euo pipefail
exec varnholt-sitemap --cli --sites "$HOME/sites.txt" --shard "$SLURM_ARRAY_TASK_ID/8" \
  --progress json -o "$HOME/sitemaps/{host}.xml"
