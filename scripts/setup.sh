#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping what is installed already. Run as
# root on Debian 12.
#   setup.sh run    what building and running the programs need (build.txt, ftp.txt, gui.txt)
#   setup.sh [test] that and every other list in scripts/packages/: the tests' tools, the
#                   package's checks, printing, the Windows cross-build and Wine
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case "${1:-test}" in
run) lists=("$here"/packages/{build,ftp,gui}.txt) ;;
test) lists=("$here"/packages/*.txt) ;;
*)
    echo "usage: setup.sh [run|test]" >&2
    exit 2
    ;;
esac
mapfile -t wanted < <(grep -hv '^\s*#' "${lists[@]}" | awk 'NF {print $1}' | sort -u)
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
fi
