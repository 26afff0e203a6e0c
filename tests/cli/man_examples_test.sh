#!/usr/bin/env bash
# Runs every command of the manual pages' EXAMPLES (EKSEMPLER) sections as printed, against a
# loop-mounted image of its own: its mount point stands for /media/usb and for D: (a letter
# would follow the other mounts of the machine, which other tests make and remove meanwhile).
# A command that would name any other drive is not run, and fails the test.
#   man_examples_test.sh MANDIR CLI
# Exit 77 (skipped) without root or a loop device, unless SPYLEROM_REQUIRE_LOOP=1.
set -euo pipefail
mandir=$1
cli=$2

skip() {
    echo "man_examples_test: $1" >&2
    [[ ${SPYLEROM_REQUIRE_LOOP:-} == 1 ]] && exit 1
    exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root to loop-mount an image"
[[ -e /dev/loop-control ]] || skip "no loop device"

work=$(mktemp -d /tmp/spylerom-man-XXXXXX)
cleanup() {
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 64M "$work/disk.img"
mkfs.ext4 -q -F -m 0 "$work/disk.img"
mkdir "$work/mnt" "$work/bin" "$work/appdata"
mount -o loop "$work/disk.img" "$work/mnt"
ln -s "$cli" "$work/bin/spylerom-cli"
export PATH="$work/bin:$PATH" APPDATA="$work/appdata" SYSTEMDRIVE=C:

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

ran=0
for page in "$mandir"/spylerom-cli.1 "$mandir"/nb/spylerom-cli.1; do
    # The section as man prints it; its commands are the lines that start with the program.
    mapfile -t commands < <(MANWIDTH=250 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | col -bx |
        awk '/^(EXAMPLES|EKSEMPLER)$/ {on = 1; next} /^[^ ]/ {on = 0} on && /^ +spylerom-cli / {sub(/^ +/, ""); print}')
    ((${#commands[@]} >= 4)) || fail "$page: only ${#commands[@]} example commands"
    for command in "${commands[@]}"; do
        real=${command//\/media\/usb/$work/mnt}
        real=$(sed "s# D:\( \|$\)# $work/mnt\1#" <<<"$real")
        if [[ $real != *" $work/mnt"* && $real != *--list-drives* ]]; then
            fail "$page: '$command' names no drive of the test's own; not run"
            continue
        fi
        output=$(bash -o pipefail -c "$real" 2>"$work/err") || {
            fail "$page: '$command' exited $?: $(tail -n 3 "$work/err")"
            continue
        }
        ran=$((ran + 1))
        case $command in
        *--list-drives*) grep -q "^[A-Z]: \[$work/mnt\]  " <<<"$output" || fail "$page: '$command' lists no image" ;;
        *--dry-run*) grep -q "nothing is written" <<<"$output" || fail "$page: '$command' gave no plan" ;;
        *"| jq "*) [[ $output == completed ]] || fail "$page: '$command' printed '$output'" ;;
        *) grep -q "completed: " "$work/err" || fail "$page: '$command' did not complete" ;;
        esac
        if compgen -G "$work/mnt/spylerom-*" >/dev/null; then
            fail "$page: '$command' left files"
        fi
    done
done
echo "man_examples_test: $ran example commands ran, $failures failed"
((failures == 0))
