#!/usr/bin/env bash
# Builds the programs as Windows executables with the mingw-w64 toolchain:
# the bar (Trelo.exe), the settings tool (TreloSetup.exe, over the
# application framework compiled for Windows), the sample programs, the
# stand-in Pocket PC shell (shell32.exe, named as the handheld's own,
# by which the bar tells the shell's windows from tasks) and the window probe
# (wintop.exe), all into one folder, as they are installed on a handheld.
#
# 64-bit: Debian's Wine on amd64 runs 64-bit programs with the wine64 package
# alone; 32-bit ones need the i386 architecture added (wine32:i386).
#
# Resources come from the same .rc scripts as on the device, compiled by the
# toolchain's windres. The scripts name window styles without including the
# Windows headers (our resource compiler reads the platform's), so windres's
# preprocessor is given winresrc.h first.
#
#   tools/build-win32.sh [OUT]     # default OUT: build/win32
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

OUT=${1:-build/win32}
TARGET=${WIN32_TARGET:-x86_64-w64-mingw32}
CXX=("$TARGET-g++")
command -v ccache >/dev/null 2>&1 && CXX=(ccache "$TARGET-g++")
WINDRES=$TARGET-windres
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
[[ $JOBS =~ ^[1-9][0-9]*$ ]] || JOBS=2

if ! command -v "$TARGET-g++" >/dev/null 2>&1; then
    echo "build-win32: $TARGET-g++ not found (run 'make deps')" >&2
    exit 2
fi

FLAGS=(-std=c++20 -O2 -g0 -DUNICODE -D_UNICODE -Wall -Wextra -Werror
       -Iplatform/include -Iplatform/win32 -Iplatform/afx/include)
# Static runtime: the programs need no mingw DLLs beside them.
LINK=(-municode -static -static-libgcc -static-libstdc++)
LIBS=(-lcomctl32 -lcomdlg32 -lshell32 -lole32 -luuid -lgdi32 -luser32)

mkdir -p "$OUT/obj"
BIN=$OUT
OBJ=$OUT/obj

pids=()
failed=0
# compile SOURCE OBJECT INCLUDE-ROOT: in the background, JOBS at a time.
compile() {
    while (($(jobs -rp | wc -l) >= JOBS)); do wait -n || failed=1; done
    "${CXX[@]}" "${FLAGS[@]}" "-I$3" -c "$1" -o "$2" &
}
resources() {
    "$WINDRES" --preprocessor-arg=-include --preprocessor-arg=winresrc.h -DUNICODE -D_UNICODE \
        -Iplatform/include -Iplatform/win32 "-I$(dirname "$1")" "$1" -O coff -o "$2"
}

objects() {  # objects PREFIX ROOT SOURCES...: prints the object names
    local prefix=$1 root=$2
    shift 2
    for src in "$@"; do
        local obj="$OBJ/${prefix}_$(echo "$src" | tr '/.' '__').o"
        compile "$src" "$obj" "$root"
        echo "$obj"
    done
}

mapfile -t standin < <(objects standin win32 win32/aygshell/*.cpp)
mapfile -t afx < <(objects afx platform/afx/src platform/afx/src/*.cpp)
mapfile -t bar < <(objects bar bar bar/*/*.cpp)
mapfile -t setup < <(objects setup setup setup/*.cpp)
mapfile -t shell < <(objects shell win32 win32/shell/*.cpp)
declare -A apps=([Notes]=notes [MediaPlayer]=player [Calculator]=calculator [Organiser]=organiser [Reader]=reader)
declare -A appobjs
for name in "${!apps[@]}"; do
    folder=apps/${apps[$name]}
    appobjs[$name]=$(objects app "$folder" "$folder/${apps[$name]}.cpp")
done
"${CXX[@]}" "${FLAGS[@]}" -c win32/probe/wintop.cpp -o "$OBJ/wintop.o" &
while (($(jobs -rp | wc -l) > 0)); do wait -n || failed=1; done
((failed == 0)) || { echo "build-win32: compilation failed" >&2; exit 1; }

resources bar/resources/Trelo.rc "$OBJ/Trelo_rc.o"
resources setup/resources/TreloSetup.rc "$OBJ/TreloSetup_rc.o"
for name in "${!apps[@]}"; do
    resources "apps/${apps[$name]}/${apps[$name]}.rc" "$OBJ/${name}_rc.o"
done

link() {  # link EXE OBJECTS...
    local exe=$1
    shift
    "${CXX[@]}" -mwindows "${LINK[@]}" "$@" -o "$BIN/$exe" "${LIBS[@]}"
}
link Trelo.exe "${bar[@]}" "$OBJ/Trelo_rc.o" "${standin[@]}"
link TreloSetup.exe "${setup[@]}" "${afx[@]}" "$OBJ/TreloSetup_rc.o" "${standin[@]}"
for name in "${!apps[@]}"; do
    link "$name.exe" ${appobjs[$name]} "$OBJ/${name}_rc.o" "${standin[@]}"
done
link shell32.exe "${shell[@]}" "${standin[@]}"
"${CXX[@]}" -mconsole -static -static-libgcc -static-libstdc++ "$OBJ/wintop.o" -o "$BIN/wintop.exe" -luser32
echo "build-win32: $(ls "$BIN"/*.exe | wc -l) programs in $BIN"
