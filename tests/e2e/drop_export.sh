#!/usr/bin/env bash
# The program end to end in a real X server: ROM files dragged onto its list through
# XDND, the list exported with Ctrl+S, and "list.txt" compared with what the
# command-line lister writes for each of the same files.
#
#   drop_export.sh ZIDER5 DRAG_SOURCE ZIDER5_SCAN ROMS_DIR
#
# Exit 77 (skipped) when Xvfb is not installed.
set -euo pipefail

zider5=$1 drag_source=$2 scan=$3 roms=$4

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed; skipping"
    exit 77
fi
for tool in xdotool iconv; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zider-e2e.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# Polls a command every 0.1 s until it succeeds; fails after the given seconds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local tries=$((seconds * 10))
    while ! "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || fail "timed out after ${seconds}s waiting for $what"
        sleep 0.1
    done
}

# --- the X server, on a display it picks itself ---------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "Xvfb to start" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
wait_for 10 "the X server to answer" xdotool getmouselocation

# --- the files and the user list ------------------------------------------------
first_drop=(
    "$roms/acid2/dmg-acid2.gb"
    "$roms/acid2/cgb-acid2.gbc"
    "$roms/MANIFEST.tsv"
    "$roms/gbdev-database/gb-clock__clock.gb"
    "$roms/gbdev-database/tobutobugirl__tobu.gb"
)
second_drop=(
    "$roms/gbdev-database/ucity__ucity.gbc"
    "$roms/acid2/dmg-acid2.gb"
    "$roms/mgba-cinema/ramg-mbc3.gb"
    "$roms/gbdev-database/airplanz__AIRPLANZ.gb"
)
# Top of the list first: the last dropped file of the last drop, and each path once.
listed=(
    "$roms/gbdev-database/airplanz__AIRPLANZ.gb"
    "$roms/mgba-cinema/ramg-mbc3.gb"
    "$roms/gbdev-database/ucity__ucity.gbc"
    "$roms/gbdev-database/tobutobugirl__tobu.gb"
    "$roms/gbdev-database/gb-clock__clock.gb"
    "$roms/acid2/cgb-acid2.gbc"
    "$roms/acid2/dmg-acid2.gb"
)
for f in "${first_drop[@]}" "${second_drop[@]}"; do
    [ -f "$f" ] || fail "missing ROM image $f"
done

# Title and checksum key of a ROM, as the lister reads them (CheckSum is the last
# field; CartName is the third, before any licensee text that holds a comma).
title_and_key() {
    "$scan" "$1" | sed -n 2p | tr -d '\r' | awk -F, '{
        sum = $NF
        key = substr(sum, 1, 1) == "B" ? substr(sum, 5, 5) : substr(sum, 4, 5)
        printf "%s,%s", $3, key
    }'
}
# The program folder's name is not valid UTF-8 (a Shift_JIS name, say): gb.dat and
# list.txt must still be found and written by its bytes.
program="$work/program$(printf '\xff\xfe')"
mkdir "$program"
cp "$zider5" "$program/zider5"
{
    printf 'DMG Acid Test,%s,\r\n' "$(title_and_key "$roms/acid2/dmg-acid2.gb")"
    printf 'マイクロシティ,%s,\r\n' "$(title_and_key "$roms/gbdev-database/ucity__ucity.gbc")"
    # The right title with a key that no image has: no rename.
    printf 'Never Used,%s,\r\n' "$(title_and_key "$roms/gbdev-database/airplanz__AIRPLANZ.gb" | cut -d, -f1),ZZZZZ"
    # A later record with the same title and key loses to the first.
    printf 'Second Choice,%s,\r\n' "$(title_and_key "$roms/acid2/dmg-acid2.gb")"
} | iconv -f UTF-8 -t CP932 >"$program/gb.dat"

# --- the program ----------------------------------------------------------------
(cd "$program" && exec ./zider5) >"$work/zider5.log" 2>&1 &
zider_pid=$!
pids+=("$zider_pid")
main_window() { xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' | head -n1; }
has_main_window() { test -n "$(main_window)"; }
wait_for 20 "the main window" has_main_window
main=$(main_window)
visible_count() { xdotool search --onlyvisible --pid "$zider_pid" 2>/dev/null | wc -l; }
baseline=$(visible_count)
back_to_baseline() { test "$(visible_count)" -eq "$baseline"; }

eval "$(xdotool getwindowgeometry --shell "$main")"
# The ROM list fills the window below the system selector; aim at its middle.
target_x=$((X + WIDTH / 2))
target_y=$((Y + HEIGHT * 3 / 5))
source_x=$((X + WIDTH + 100))
source_y=60

# The list asks the drag source for the paths when the drag enters and again once
# it is dropped; the import works from the second answer.
fetched_after_drop() { sed -n '/^dropped$/,$p' "$1" | grep -qx fetched; }

drop() {
    local name=$1
    shift
    "$drag_source" "$source_x" "$source_y" "$@" >"$work/$name.log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_for 10 "the drag source ($name)" grep -qx ready "$work/$name.log"
    local x=$((source_x + 40)) y=$((source_y + 40))
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool mousedown 1
    local steps=20 i
    for ((i = 1; i <= steps; i++)); do
        xdotool mousemove $((x + (target_x - x) * i / steps)) $((y + (target_y - y) * i / steps))
        sleep 0.03
    done
    sleep 0.3
    xdotool mouseup 1
    wait_for 10 "the drop to end ($name)" grep -qE '^(dropped|refused)$' "$work/$name.log"
    grep -qx dropped "$work/$name.log" || fail "the list refused the drop ($name)"
    wait_for 10 "the list to fetch the dropped paths ($name)" fetched_after_drop "$work/$name.log"
    # The import, queued behind the drop, shows the progress window and hides it
    # again at its end.
    sleep 0.3
    wait_for 20 "the import to finish ($name)" back_to_baseline
    kill "$pid" 2>/dev/null || true
}
drop first "${first_drop[@]}"
drop second "${second_drop[@]}"

# --- Ctrl+S, Enter in the dialog, Enter on the message --------------------------
xdotool mousemove "$target_x" "$target_y"
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key ctrl+s
wait_for 10 "the save dialog" xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Save Option$'
sleep 0.3
xdotool key Return
wait_for 10 "list.txt" test -s "$program/list.txt"
message_shown() { test "$(xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' | wc -l)" -ge 2; }
wait_for 10 "the confirmation message" message_shown
sleep 0.3
xdotool key Return
wait_for 10 "the message to close" back_to_baseline

# --- the exported list ------------------------------------------------------------
# One lister run per file, so that the expected order is this script's own: the
# header line, each file's row top to bottom, and the closing empty line.
{
    "$scan" --cp932 "${listed[0]}" | LC_ALL=C sed -n 1p
    for f in "${listed[@]}"; do
        "$scan" --cp932 --userlist "$program/gb.dat" "$f" | LC_ALL=C sed -n 2p
    done
    printf '\r\n'
} >"$work/expected.txt"
if ! cmp -s "$work/expected.txt" "$program/list.txt"; then
    diff <(iconv -f CP932 -t UTF-8 "$work/expected.txt") \
         <(iconv -f CP932 -t UTF-8 "$program/list.txt") >&2 || true
    fail "list.txt differs from the lister's text"
fi
# The names, worked out here independently of the lister.
names=$(iconv -f CP932 -t UTF-8 "$program/list.txt" | tr -d '\r' | sed -n '2,$p' | cut -d, -f1)
expected_names=$(printf '%s\n' airplanz__AIRPLANZ.gb ramg-mbc3.gb マイクロシティ \
    tobutobugirl__tobu.gb gb-clock__clock.gb cgb-acid2.gbc 'DMG Acid Test' '')
[ "$names" = "$expected_names" ] || fail "names top to bottom: $names"

# --- Ctrl+Q ends the program at once ---------------------------------------------
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key ctrl+q
# A child that has ended stays a zombie until waited for: look at its state.
program_ended() { ! ps -o stat= -p "$zider_pid" | grep -qv '^Z'; }
wait_for 10 "the program to end" program_ended
echo "PASS: ${#listed[@]} rows exported as expected"
