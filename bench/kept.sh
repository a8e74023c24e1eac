# Sourced by the benches that measure over run.sh's tree or thumbnails.sh's
# photos: a work folder of their own, and what those scripts keep, all
# removed on exit.
# kept_work NAME: sets `work` to a new folder and removes it, and all that
# kept_from made, on exit.
kept_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/pemtar-$1-bench.XXXXXX")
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
