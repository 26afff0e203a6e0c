#!/usr/bin/env bash
# The bash completion of spylerom-cli, sourced as bash-completion does and asked as a user's
# Tab would: its options, the block sizes in the order of their size, and the drives' roots,
# absolute and relative to the working folder (a loop-mounted image of its own).
#   completion_test.sh COMPLETION CLI
# Exit 77 (skipped) without root or a loop device, unless SPYLEROM_REQUIRE_LOOP=1.
set -euo pipefail
completion=$1
cli=$2

skip() {
    echo "completion_test: $1" >&2
    [[ ${SPYLEROM_REQUIRE_LOOP:-} == 1 ]] && exit 1
    exit 77
}
[[ $(id -u) == 0 ]] || skip "needs root to loop-mount an image"
[[ -e /dev/loop-control ]] || skip "no loop device"

work=$(mktemp -d /tmp/spylerom-completion-XXXXXX)
cleanup() {
    mountpoint -q "$work/media/usb" && umount "$work/media/usb"
    rm -rf "$work"
}
trap cleanup EXIT
truncate -s 32M "$work/disk.img"
mkfs.ext4 -q -F "$work/disk.img"
mkdir -p "$work/media/usb" "$work/bin"
mount -o loop "$work/disk.img" "$work/media/usb"
ln -s "$cli" "$work/bin/spylerom-cli"
export PATH="$work/bin:$PATH" APPDATA="$work/appdata"

# The words Tab offers after the given ones (the last is the word being completed), one line,
# and "nosort" first when the completion asked bash to keep its order.
complete_words() {
    bash --norc -c 'source "$1"; shift
        compopt() { [[ " $* " == *" nosort "* ]] && printf "nosort "; return 0; }
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _spylerom_cli
        printf "%s " "${COMPREPLY[@]}"' complete "$completion" "$@"
}

failures=0
expect() {
    local what=$1 want=$2 got=$3
    [[ $got == "$want" ]] || { echo "FAIL: $what: want '$want', got '$got'" >&2; failures=$((failures + 1)); }
}

expect "--no-trim" "--no-trim " "$(complete_words spylerom-cli --no-t)"
expect "block sizes by size" "nosort 512 1024 2048 4096 8192 16384 32768 65536 " \
    "$(complete_words spylerom-cli --block-size "")"
expect "block sizes from 1" "nosort 1024 16384 " "$(complete_words spylerom-cli --block-size 1)"
expect "an absolute root" "$work/media/usb " "$(complete_words spylerom-cli "$work/media/u")"
expect "a root relative to the working folder" "media/usb " "$(cd "$work" && complete_words spylerom-cli media/u)"
expect "a root relative, with ./" "./media/usb " "$(cd "$work" && complete_words spylerom-cli ./media/u)"
expect "a relative folder that holds no root" " " "$(cd "$work" && complete_words spylerom-cli bin/)"
echo "completion_test: $failures failed"
((failures == 0))
