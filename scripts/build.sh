#!/usr/bin/env bash
# Configures and builds one build folder:
#   build.sh DIR [--default-generator] [--target NAME]... [cmake options...]
# With Ninja unless --default-generator asks for CMake's own default (Unix Makefiles, as
# debhelper builds); every target unless --target names some. Compiles through ccache where it
# is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
generator=(-G Ninja)
targets=()
while (($#)); do
    case $1 in
    --default-generator) generator=() && shift ;;
    --target) targets+=(--target "$2") && shift 2 ;;
    *) break ;;
    esac
done
launcher=()
if command -v ccache >/dev/null; then
    # Paths below the checkout are hashed relative to it, so a fresh clone in another folder
    # (as CI makes) finds the objects an earlier clone compiled. The cache itself is ccache's
    # own (CCACHE_DIR, else ~/.cache/ccache).
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$root/$dir" "${generator[@]}" "${launcher[@]}" "$@" >/dev/null
cmake --build "$root/$dir" -j "$(nproc)" "${targets[@]}"
