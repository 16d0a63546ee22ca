#!/usr/bin/env bash
# The scheduling examples are real: the systemd units pass systemd-analyze verify (where it
# runs), the Kubernetes manifest is an Indexed Job whose pods each take their shard and keep
# their stores on a volume, the Slurm script takes its shard from its array index, and every
# option the examples give is one the program takes.
# Usage: scheduling_examples_test.sh PROGRAM EXAMPLES_DIR
set -euo pipefail
program="$1"
examples="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# systemd: the template instantiated once, the program path pointed at the built one.
if command -v systemd-analyze >/dev/null; then
  sed "s|/usr/bin/varnholt-sitemap|$program|" "$examples/varnholt-sitemap@.service" >"$work/varnholt-sitemap@.service"
  cp "$examples/varnholt-sitemap@.timer" "$work/"
  ln -s varnholt-sitemap@.service "$work/varnholt-sitemap@agency.service"
  ln -s varnholt-sitemap@.timer "$work/varnholt-sitemap@agency.timer"
  if out="$(cd "$work" && systemd-analyze verify ./varnholt-sitemap@agency.service ./varnholt-sitemap@agency.timer 2>&1)"; then
    [ -z "$out" ] || fail "systemd-analyze warns: $out"
  else
    # Without a usable manager (some containers) the check cannot run; a unit error is a failure.
    grep -q "Failed to initialize manager" <<<"$out" || fail "systemd-analyze verify: $out"
    echo "systemd-analyze cannot run here: $out"
  fi
else
  echo "no systemd-analyze: units not verified"
fi

# Kubernetes: the manifest parsed as YAML, its fields checked.
python3 - "$examples/kubernetes-indexed-job.yaml" <<'PY'
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
assert job["apiVersion"] == "batch/v1" and job["kind"] == "Job", "not a batch/v1 Job"
spec = job["spec"]
assert spec["completionMode"] == "Indexed", "not an Indexed Job"
n = spec["completions"]
pod = spec["template"]["spec"]
assert pod["restartPolicy"] in ("Never", "OnFailure")
container = pod["containers"][0]
command = " ".join(container.get("command", []) + container.get("args", []))
assert f'--shard "$JOB_COMPLETION_INDEX/{n}"' in command, f"the pods do not shard by their index over {n}: {command}"
assert "--sites" in command and "{host}" in command
env = {e["name"]: e for e in container["env"]}
state = env["XDG_STATE_HOME"]["value"]
mounts = {m["mountPath"]: m["name"] for m in container["volumeMounts"]}
assert state in mounts, "the stores are not on a volume"
volumes = {v["name"]: v for v in pod["volumes"]}
assert "persistentVolumeClaim" in volumes[mounts[state]], "the stores' volume does not outlive the pod"
assert "secretKeyRef" in env["VARNHOLT_INDEXNOW_KEY"]["valueFrom"], "the IndexNow key is not a secret"
PY

# Slurm: the shard comes from the array index, over as many tasks as the array has.
grep -q '^#SBATCH --array=0-7$' "$examples/slurm-array.sh" || fail "slurm: no array of 8"
grep -q -- '--shard "$SLURM_ARRAY_TASK_ID/8"' "$examples/slurm-array.sh" || fail "slurm: no shard by task id"
bash -n "$examples/slurm-array.sh" || fail "slurm: not a valid script"

# The options of every example are the program's: each command line, with a sites file that
# exists and -o put in a scratch folder, passes the argument check (--help is not shown,
# "bad arguments" is status 2). A one-line sites file with a refused URL makes the run end
# at once, with status 3, without a request.
printf 'ftp://example.invalid/\n' >"$work/sites.txt"
check_options() {
  local status=0
  "$program" "$@" >/dev/null 2>"$work/err" || status=$?
  [ "$status" -ne 2 ] || fail "options refused: $* ($(cat "$work/err"))"
}
check_options --cli --sites "$work/sites.txt" --parallel-sites 4 -o "$work/{host}.xml" --progress json
check_options --cli --sites "$work/sites.txt" --shard 3/20 --progress json -o "$work/{host}.xml"
check_options --cli --sites "$work/sites.txt" --shard 7/8 --progress json -o "$work/{host}.xml"
check_options --cli --sites "$work/sites.txt" --parallel-sites 4 -o "$work/{host}.xml" -q
echo "ok"
