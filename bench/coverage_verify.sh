#!/usr/bin/env bash
# What the evidence of a pass costs, in one run, alternating, on images of its own:
# - a 1 GiB btrfs image mounted compress=zstd:1: "Null" and "Tilfeldig" passes of spylerom-cli
#   beside dd writing as many zeroes as there is free space (O_DIRECT), with the coverage each
#   pass reports ("dekket");
# - a 1 GiB ext4 image: passes with --verify off, sample and full, beside dd reading the free
#   space back (a file of it, O_DIRECT), and how long the drive was full in each.
# Usage (as root): bench/coverage_verify.sh [RUNS]   (build first: scripts/build.sh build)
# Prints seconds (median of RUNS) and the ratios with their targets; exits 1 when one is missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=$root/build/src/cli/spylerom-cli
runs=${1:-3}
[ -x "$cli" ] || { echo "build first: scripts/build.sh build" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "needs root for the loop mounts" >&2; exit 2; }
command -v bc >/dev/null || { echo "needs bc" >&2; exit 2; }

work=$(mktemp -d /tmp/spylerom-bench-XXXXXX)
btrfs=$work/btrfs
ext4=$work/ext4
cleanup() {
    local busy=0
    for m in "$btrfs" "$ext4"; do
        if mountpoint -q "$m"; then
            umount "$m" 2>/dev/null || { sleep 2 && umount "$m"; } || busy=1
        fi
    done
    if ((busy)); then
        echo "left $work in place: an image is still mounted there" >&2
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
mkdir -p "$btrfs" "$ext4" "$work/appdata"
export APPDATA=$work/appdata
# Log lines are taken (and -v prints them, "dekket" and "Kontroll" among them).
printf '[STANDARD]\r\nLogToFile=1\r\n' >"$work/solvarek.ini"
cd "$work"

truncate -s 1G "$work/btrfs.img"
mkfs.btrfs -q -f "$work/btrfs.img"
mount -o loop,compress=zstd:1,nodiscard "$work/btrfs.img" "$btrfs"
truncate -s 1G "$work/ext4.img"
mkfs.ext4 -q -F -b 4096 -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$work/ext4.img"
mount -o loop "$work/ext4.img" "$ext4"

now() { date +%s.%N; }
clear_folder() {
    find "$1" -mindepth 1 -maxdepth 1 ! -name lost+found -exec rm -rf {} +
    sync
}
# Runs "$@" (its files under folder $1) and prints its seconds, the file system's sync included.
timed() {
    local folder=$1 t0 t1
    shift
    sync
    t0=$(now)
    "$@" >"$work/out" 2>&1 || true # dd ends at a full disk with an error
    sync -f "$folder"
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}
# dd reading back what it wrote: the peer of a full read-back.
dd_read() {
    local folder=$1
    dd if=/dev/zero of="$folder/dd.fill" bs=4M oflag=direct status=none 2>/dev/null || true
    sync
    timed "$folder" dd if="$folder/dd.fill" of=/dev/null bs=4M iflag=direct status=none
    clear_folder "$folder"
}
# The last line of the latest pass's output (-v prints the log's lines) with the pattern.
last_log_line() { grep -h "$1" "$work/out" 2>/dev/null | tail -n 1 | sed 's/^.*\(dekket\|Kontroll\)/\1/'; }

declare -A seconds
declare -a names
add() { names+=("$1"); }
add "btrfs zstd dd zeroes"
add "btrfs zstd cli null"
add "btrfs zstd cli tilfeldig"
add "ext4 dd read"
add "ext4 cli verify off"
add "ext4 cli verify sample"
add "ext4 cli verify full"
declare -A lines
for ((r = 0; r < runs; r++)); do
    for fill in null tilfeldig; do
        seconds["btrfs zstd cli $fill"]+="$(timed "$btrfs" "$cli" -v --no-trim --verify off --fill $fill "$btrfs") "
        lines["btrfs zstd cli $fill"]=$(last_log_line "dekket")
    done
    # As many zeroes as the volume has free space: left to a full disk, dd would write some 24
    # times that, as the zeroes compress away.
    count=$(($(stat -f -c '%a*%S' "$btrfs") / 4194304))
    seconds["btrfs zstd dd zeroes"]+="$(timed "$btrfs" dd if=/dev/zero of="$btrfs/dd.fill" bs=4M count=$count oflag=direct status=none) "
    clear_folder "$btrfs"
    seconds["ext4 dd read"]+="$(dd_read "$ext4") "
    for mode in off sample full; do
        seconds["ext4 cli verify $mode"]+="$(timed "$ext4" "$cli" -v --no-trim --verify $mode --fill tilfeldig "$ext4") "
        lines["ext4 cli verify $mode"]=$(last_log_line "Kontroll\|dekket")
    done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A s
for name in "${names[@]}"; do s[$name]=$(echo "${seconds[$name]}" | median); done

status=0
printf '%-28s %8s   %s\n' case seconds 'log'
for name in "${names[@]}"; do
    printf '%-28s %8.2f   %s\n' "$name" "${s[$name]}" "${lines[$name]:-}"
done
echo
check() { # name, value, relation, goal
    local mark=""
    if ! (($(echo "$2 $3 $4" | bc))); then mark="  (missed)"; status=1; fi
    printf '%-58s %6.3f  target %s %s%s\n' "$1" "$2" "$3" "$4" "$mark"
}
check "btrfs zstd: cli null time / cli tilfeldig time" \
    "$(echo "${s[btrfs zstd cli null]} / ${s[btrfs zstd cli tilfeldig]}" | bc -l)" "<=" 1.05
printf '%-58s %6.3f\n' "btrfs zstd: cli null time / dd zeroes time (no target)" \
    "$(echo "${s[btrfs zstd cli null]} / ${s[btrfs zstd dd zeroes]}" | bc -l)"
check "ext4: verify sample time / verify off time" \
    "$(echo "${s[ext4 cli verify sample]} / ${s[ext4 cli verify off]}" | bc -l)" "<=" 1.03
check "ext4: (verify full - verify off) / dd reading the free space" \
    "$(echo "(${s[ext4 cli verify full]} - ${s[ext4 cli verify off]}) / ${s[ext4 dd read]}" | bc -l)" "<=" 1.10
cat <<'TEXT'

seconds: the pass (or dd) and the file system's sync, median of the runs. The btrfs image is
mounted compress=zstd:1: dd's zeroes are stored compressed (a few blocks), so its time is the
floor, not a peer of the same work; the pass's files are stored as written ("dekket" tells how
much). Each verify pass writes "Tilfeldig", whose read-back makes every block's bytes again.
TEXT
exit $status
