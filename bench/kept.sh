# Sourced by the benches: a work folder of their own, removed on exit, and
# for those that measure over run.sh's tree or thumbnails.sh's photos, what
# those scripts keep.

# own_work NAME: sets `work` to a new folder under `parent` (or TMPDIR) and
# removes it on exit, unless `keep` is 1: then it says where it is.
own_work() {
  work=$(mktemp -d "${parent:-${TMPDIR:-/tmp}}/pemtar-$1.XXXXXX")
  own_script=$1.sh
  trap 'if [ "${keep:-0}" = 1 ]; then echo "$own_script: files kept in $work" >&2; else rm -rf "$work"; fi' EXIT
}

# kept_work NAME: sets `work` to a new folder and removes it, and all that
# kept_from made, on exit.
kept_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/pemtar-$1.XXXXXX")
  made=()
  trap 'rm -rf "$work"; for folder in "${made[@]}"; do rm -rf "$folder"; done' EXIT
}

# kept_from SCRIPT ARGS...: runs bench/SCRIPT with --keep in the work folder
# and prints the folder it kept.
kept_from() {
  local script=$1
  shift
  "$root/bench/$script" --cli "$cli" --runs 1 --dir "$work" --keep "$@" >/dev/null 2>"$work/$script.txt"
  made+=("$(sed -n "s/^$script: \(tree\|files\) kept in //p" "$work/$script.txt")")
}
