#!/usr/bin/env bash
# The program end to end in a real X server: ROM files dragged onto its list through
# XDND, the list exported with Ctrl+S, and "list.txt" compared with what the
# command-line lister writes for each of the same files. A folder is dropped next, and
# what the window writes of it (list.txt, the collection window's fixdats and report,
# the file menu's save of every column, its rebuild into a folder typed into the real
# folder chooser) is held against the lister's over that folder with the same DATs.
# Then the program runs again under a real window manager (Openbox), which is asked
# about the frames, task-bar buttons, places and stacking of the program's windows,
# and the rebuild is made once more there.
#
#   drop_export.sh ZIDER5 DRAG_SOURCE ZIDER5_SCAN ROMS_DIR MAKE_ARCHIVE [DATS_DIR]
#
# Exit 77 (skipped) when Xvfb is not installed or ROMS_DIR is missing. The published
# DATs of DATS_DIR join the test's own when that folder is there. Set ZIDER_E2E_SHOTS
# to a folder to keep screenshots there (each dialog and box of the rebuild among
# them), and ZIDER_E2E_FAILURE_SHOT to a file to keep the screen at a failure.
set -euo pipefail

zider5=$1 drag_source=$2 scan=$3 roms=$4 make_archive=$5 dats=${6:-}

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed; skipping"
    exit 77
fi
if [ ! -d "$roms" ]; then
    echo "no ROM folder at $roms; skipping"
    exit 77
fi
for tool in xdotool iconv openbox wmctrl xprop xwininfo python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zider-e2e.XXXXXX")
# A screen kept from an earlier run's failure would tell of this one.
[ -z "${ZIDER_E2E_FAILURE_SHOT:-}" ] || rm -f "$ZIDER_E2E_FAILURE_SHOT"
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
    shot failure
    if [ -n "${ZIDER_E2E_FAILURE_SHOT:-}" ] && command -v import >/dev/null; then
        import -window root "$ZIDER_E2E_FAILURE_SHOT" 2>/dev/null &&
            echo "--- the screen at the failure: $ZIDER_E2E_FAILURE_SHOT" >&2
    fi
    if [ -n "${zider_pid:-}" ]; then
        # A program that ended shows no window: say so, with how it ended.
        if program_ended; then
            local status=0
            wait "$zider_pid" 2>/dev/null || status=$?
            echo "--- the program had ended, with status $status" >&2
        fi
        echo "--- the program's visible windows" >&2
        for w in $(xdotool search --onlyvisible --pid "$zider_pid" 2>/dev/null); do
            echo "$w $(LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME _NET_WM_STATE 2>&1 | tr '\n' ' ')" >&2
        done
    fi
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

shot() {
    if [ -n "${ZIDER_E2E_SHOTS:-}" ] && command -v import >/dev/null; then
        mkdir -p "$ZIDER_E2E_SHOTS"
        import -window root "$ZIDER_E2E_SHOTS/$1.png" 2>/dev/null || true
    fi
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
# -noreset: by default the server resets when its last client leaves, and a client
# connecting during that reset (Openbox, just after the program has ended) is dropped.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 "Xvfb to start" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No desktop settings of the user reach the window manager or the program.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
# Nor does a desktop's file dialog: the save dialogs are Qt's own, which the keys
# typed below fill in, whatever desktop the test is started from.
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export QT_QPA_PLATFORMTHEME=generic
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
# A zip and a 7z: their members are rows as if dropped in member order there.
archive_one="$roms/mooneye-test-suite/acceptance__boot_regs-dmg0.gb"
archive_two="$roms/mooneye-test-suite/acceptance__boot_regs-sgb.gb"
archive_three="$roms/gbdev-database/ucity__ucity.gbc"
# Top of the list first: the last dropped file of the last drop, and each path once.
# The rows of the archives' drop stand above these.
listed=(
    "$roms/gbdev-database/airplanz__AIRPLANZ.gb"
    "$roms/mgba-cinema/ramg-mbc3.gb"
    "$roms/gbdev-database/ucity__ucity.gbc"
    "$roms/gbdev-database/tobutobugirl__tobu.gb"
    "$roms/gbdev-database/gb-clock__clock.gb"
    "$roms/acid2/cgb-acid2.gbc"
    "$roms/acid2/dmg-acid2.gb"
)
for f in "${first_drop[@]}" "${second_drop[@]}" "$archive_one" "$archive_two" "$archive_three"; do
    [ -f "$f" ] || fail "missing ROM image $f"
done
# Member names that are not ASCII, which the program must read whatever the locale.
"$make_archive" "$work/set.zip" "sub/ワン.gb=$archive_one" "notes/ポケモン two.gb=$archive_two" ||
    fail "could not make the zip"
"$make_archive" "$work/set.7z" "Pokémon/三.gbc=$archive_three" || fail "could not make the 7z"
# A loose file whose name is Windows-31J, not UTF-8 (あ.gb), as a file manager hands
# it over: percent-encoded bytes, which the list must show as text and export as bytes.
sjis_file="$work/$(printf '\x82\xa0').gb"
cp "$roms/gbdev-database/2048gb__2048.gb" "$sjis_file"
third_drop=("$work/set.zip" "$work/set.7z" "$sjis_file")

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
# A DAT in the program folder's "dat": one game the drops hold, one they do not.
mkdir "$program/dat"
acid_hashes=$("$scan" --hashes "$roms/acid2/dmg-acid2.gb" | sed -n 2p | tr -d '\r' | awk -F, '{ print $(NF - 1), $NF }')
read -r acid_crc acid_sha1 <<<"$acid_hashes"
cat >"$program/dat/set.xml" <<DAT
<?xml version="1.0"?>
<datafile>
  <header><name>E2E Set</name></header>
  <game name="DMG Acid (World)"><rom name="dmg-acid2.gb" size="32768" crc="$acid_crc" sha1="$acid_sha1"/></game>
  <game name="Never Dumped (World)"><rom name="never.gb" size="32768" crc="12345678"/></game>
</datafile>
DAT

# --- the program ----------------------------------------------------------------
zider_pid=
main=
main_window() { xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' | head -n1; }
has_main_window() { test -n "$(main_window)"; }
visible_windows() { xdotool search --onlyvisible --pid "$zider_pid" 2>/dev/null | sort; }
visible_count() { visible_windows | wc -l; }
baseline=0
back_to_baseline() { test "$(visible_count)" -eq "$baseline"; }
more_than_baseline() { test "$(visible_count)" -gt "$baseline"; }
# A child that has ended stays a zombie until waited for: look at its state.
program_ended() { ! ps -o stat= -p "$zider_pid" | grep -qv '^Z'; }

# start_program NAME [VARIABLE=VALUE]...: the program, with those in its environment.
start_program() {
    local name=$1
    shift
    (cd "$program" && exec env "$@" ./zider5) >"$work/$name.log" 2>&1 &
    zider_pid=$!
    pids+=("$zider_pid")
    wait_for 20 "the main window ($name)" has_main_window
    main=$(main_window)
    baseline=$(visible_count)
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # The ROM list fills the window below the system selector; aim at its middle.
    target_x=$((X + WIDTH / 2))
    target_y=$((Y + HEIGHT * 3 / 5))
    source_x=$((X + WIDTH + 100))
    source_y=60
}

# The list asks the drag source for the paths when the drag enters and again once
# it is dropped; the import works from the second answer.
fetched_after_drop() { sed -n '/^dropped$/,$p' "$1" | grep -qx fetched; }

# Drags the files onto the list and waits until the list has fetched them. A drop
# the X server lost on its way (the source saw it end, the program, still running,
# never asked for the paths) is made once more; one that a program ended on fails.
start_drop() {
    local name=$1
    if ! try_drop "$@"; then
        program_ended && fail "the program ended at the drop ($name)"
        echo "the drop ($name) was never fetched: dropped once more" >&2
        kill "$drag_pid" 2>/dev/null || true
        try_drop "$@" || fail "timed out waiting for the list to fetch the dropped paths ($name)"
    fi
}

# One drag of start_drop: false when the list never fetched the dropped paths.
try_drop() {
    local name=$1
    shift
    "$drag_source" "$source_x" "$source_y" "$@" >"$work/$name.log" 2>&1 &
    drag_pid=$!
    pids+=("$drag_pid")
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
    local tries=100
    until fetched_after_drop "$work/$name.log"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

drop() {
    local name=$1
    start_drop "$@"
    # The import, queued behind the drop, shows the progress window and hides it
    # again at its end.
    sleep 0.3
    wait_for 20 "the import to finish ($name)" back_to_baseline
    kill "$drag_pid" 2>/dev/null || true
}

# ================================================================================
# Without a window manager: the drops, the export and its file.
# ================================================================================
# In the C locale: no name the program reads may depend on the user's locale.
start_program plain LANG=C LC_ALL=C
drop first "${first_drop[@]}"
drop second "${second_drop[@]}"
drop third "${third_drop[@]}"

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

# No window manager hands the focus back when a dialog closes: the program itself
# does, so the next key reaches the main window (F7 shows the text window).
sleep 0.3
xdotool key F7
wait_for 5 "F7 after the save dialog to show the text window" more_than_baseline
xdotool key F7
wait_for 5 "the second F7 to hide the text window" back_to_baseline

# --- F6: the collection window, and its button writing the DAT's fixdat ---------
before=$(visible_windows)
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key F6
collection_shown() { test -n "$(comm -13 <(printf '%s\n' "$before") <(visible_windows) | head -n1)"; }
wait_for 5 "F6 to show the collection window" collection_shown
collection=$(comm -13 <(printf '%s\n' "$before") <(visible_windows) | head -n1)
sleep 0.3
shot collection-window
eval "$(xdotool getwindowgeometry --shell "$collection")"
# Three buttons share the window's bottom: fixdat, report, the DAT of the unknown.
fixdat="$program/fixdat/E2E Set fixdat.xml"
xdotool mousemove $((X + WIDTH / 6)) $((Y + HEIGHT - 8)) click 1
wait_for 10 "the fixdat" test -s "$fixdat"
wait_for 10 "the fixdat's confirmation" message_shown
sleep 0.3
xdotool key Return
grep -q 'Never Dumped (World)' "$fixdat" || fail "the fixdat lacks the missing game"
grep -q 'never.gb' "$fixdat" || fail "the fixdat lacks the missing rom"
! grep -q 'DMG Acid' "$fixdat" || fail "the fixdat holds a game the list has"
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key F6
wait_for 5 "the second F6 to hide the collection window" back_to_baseline

# --- the exported list ------------------------------------------------------------
# One lister run per file, so that the expected order is this script's own: the
# header line, each file's row top to bottom, and the closing empty line.
{
    "$scan" --cp932 "${listed[0]}" | LC_ALL=C sed -n 1p
    LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$sjis_file" | LC_ALL=C sed -n 2p
    # The archives' rows, the last member dropped on top.
    LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$work/set.7z" | LC_ALL=C sed -n 2p
    LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$work/set.zip" | LC_ALL=C sed -n 3p
    LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$work/set.zip" | LC_ALL=C sed -n 2p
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
expected_names=$(printf '%s\n' あ.gb マイクロシティ 'ポケモン two.gb' ワン.gb airplanz__AIRPLANZ.gb ramg-mbc3.gb マイクロシティ \
    tobutobugirl__tobu.gb gb-clock__clock.gb cgb-acid2.gbc 'DMG Acid Test' '')
[ "$names" = "$expected_names" ] || fail "names top to bottom: $names"

# --- Ctrl+Q ends the program at once ---------------------------------------------
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key ctrl+q
wait_for 10 "the program to end" program_ended
echo "PASS (no window manager): $((${#listed[@]} + 4)) rows exported as expected, 3 of them from archives"

# --- a folder dropped: the lister's rows over it, in its order --------------------
# Nested folders, a folder of archives, names in Japanese (one not UTF-8), a file
# that is no ROM, and a link to a folder of ROMs that the walk does not follow.
collection="$work/コレクション"
mkdir -p "$collection/acid2/深い" "$collection/archives" "$collection/ゲーム"
cp "$roms/acid2/dmg-acid2.gb" "$collection/acid2/"
cp "$roms/acid2/cgb-acid2.gbc" "$collection/acid2/深い/"
cp "$roms/gbdev-database/ucity__ucity.gbc" "$collection/ゲーム/マイクロシティ.gbc"
cp "$roms/gbdev-database/2048gb__2048.gb" "$collection/ゲーム/$(printf '\x82\xa2').gb"
cp "$work/set.zip" "$work/set.7z" "$collection/archives/"
cp "$roms/MANIFEST.tsv" "$collection/"
ln -s "$roms/gbdev-database" "$collection/linked"
# The lister's rows alone: the header and the closing empty line left out.
folder_lines() { LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$collection" | LC_ALL=C sed '1d;$d'; }
folder_rows=$(folder_lines | wc -l)
[ "$folder_rows" -eq 7 ] || fail "the lister read $folder_rows rows under the folder, not 7"
# The DATs of the folder's collection, besides set.xml: a second DAT of its name, with
# a game held only as a bad copy and missing games titled in Japanese and Chinese; a
# software list, whose fixdat names software by its short name; and the published
# DATs when they are at hand, each under a name of its own (the dat folder is flat).
hashes_of() { "$scan" --hashes "$1" | sed -n 2p | tr -d '\r' | awk -F, '{ print $(NF - 1), $NF }'; }
read -r ucity_crc ucity_sha1 <<<"$(hashes_of "$roms/gbdev-database/ucity__ucity.gbc")"
ucity_size=$(stat -c %s "$roms/gbdev-database/ucity__ucity.gbc")
cat >"$program/dat/set2.xml" <<DAT
<?xml version="1.0"?>
<datafile>
  <header><name>E2E Set</name><description>E2E Set, the second</description></header>
  <game name="Micro City (World)"><rom name="マイクロシティ.gbc" size="$ucity_size" crc="$ucity_crc" sha1="$ucity_sha1"/></game>
  <game name="CGB Acid (World)"><rom name="cgb-acid2.gbc" size="32768" crc="0badc0de" sha1="0000000000000000000000000000000000000001"/></game>
  <game name="ポケットモンスター 赤 (Japan)"><rom name="pokemon red.gb" size="1048576" crc="9f7fdd53"/></game>
  <game name="口袋妖怪 金 (China)"><rom name="口袋妖怪 金.gbc" size="2097152" crc="12345678"/></game>
</datafile>
DAT
# A software list's sizes are hexadecimal.
cat >"$program/dat/software.xml" <<DAT
<?xml version="1.0"?>
<softwarelist name="e2e" description="E2E Software">
  <software name="acid2">
    <description>DMG Acid 2 (World)</description>
    <part name="cart" interface="gameboy_cart"><dataarea name="rom" size="0x8000">
      <rom name="dmg-acid2.gb" size="0x8000" crc="$acid_crc" sha1="$acid_sha1"/>
    </dataarea></part>
  </software>
  <software name="tamafrnd">
    <description>3 Choume no Tama - Tama and Friends (Japan)</description>
    <part name="cart" interface="gameboy_cart"><dataarea name="rom" size="0x20000">
      <rom name="tama.bin" size="0x20000" crc="b61cd120" sha1="0982bcc82deb9c4db08e602a22a2bb4f31e7e6ae"/>
    </dataarea></part>
  </software>
</softwarelist>
DAT
if [ -n "$dats" ] && [ -d "$dats" ]; then
    while IFS= read -r -d '' dat; do
        relative=${dat#"$dats"/}
        cp "$dat" "$program/dat/published ${relative//\//_}"
    done < <(find "$dats" -type f \( -name '*.dat' -o -name '*.xml' \) -print0)
fi
# Only this run's fixdats are to be found there.
rm -rf "$program/fixdat"
rm -f "$program/list.txt"
start_program folder LANG=C LC_ALL=C
drop folder "$collection"
shot folder-dropped
xdotool mousemove "$target_x" "$target_y"
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key ctrl+s
wait_for 10 "the save dialog (folder)" xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Save Option$'
sleep 0.3
xdotool key Return
wait_for 10 "list.txt (folder)" test -s "$program/list.txt"
wait_for 10 "the confirmation message (folder)" message_shown
sleep 0.3
xdotool key Return
wait_for 10 "the message to close (folder)" back_to_baseline
# The list shows the last file read on top: the lister's rows turned over.
{
    LC_ALL=C "$scan" --cp932 --userlist "$program/gb.dat" "$collection" | LC_ALL=C sed -n 1p
    folder_lines | tac
    printf '\r\n'
} >"$work/expected-folder.txt"
if ! cmp -s "$work/expected-folder.txt" "$program/list.txt"; then
    diff <(iconv -f CP932 -t UTF-8 "$work/expected-folder.txt") \
         <(iconv -f CP932 -t UTF-8 "$program/list.txt") >&2 || true
    fail "list.txt of the dropped folder differs from the lister's text over it"
fi

# --- the collection window over the folder: its fixdats and its report ----------
# The lister over the same folder with the same DATs, loaded from the same dat folder.
lister="$work/lister"
mkdir "$lister"
lister_collection() {
    rm -rf "$lister/fixdat" "$lister/report.csv"
    LC_ALL=C "$scan" --userlist "$program/gb.dat" --dat "$program/dat" --fixdat "$lister/fixdat/" \
        --report "$lister/report.csv" "$collection" >/dev/null 2>>"$work/lister-collection.log" ||
        fail "the lister's collection outputs over the folder"
}
lister_collection
LC_ALL=C "$scan" --json --path --hashes --userlist "$program/gb.dat" --dat "$program/dat" \
    "$collection" >"$lister/rows.json" 2>>"$work/lister-collection.log" ||
    fail "the lister's rows over the folder"
saved="$work/saved"
mkdir "$saved"

# The window holds the keyboard, given it when it lacks it: without a window manager
# nobody else hands it over.
typed_in() { test "$(xdotool getwindowfocus)" = "$1" || xdotool windowfocus --sync "$1"; }

# answer_message NAME: Return on the program's message, once it holds the keyboard.
message_window() {
    xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' |
        grep -vx "$main" | head -n1
}
message_focused() { local w; w=$(message_window) && [ -n "$w" ] && typed_in "$w"; }
answer_message() {
    wait_for 10 "the message ($1)" message_focused
    xdotool key Return
    wait_for 10 "the message to close ($1)" back_to_baseline
}

# The program's visible window of this title, by _NET_WM_NAME, which is UTF-8 whatever
# the locale; WM_NAME is in the program's, which is C here.
dialog_of() {
    local w
    for w in $(visible_windows); do
        if LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null | grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$1\""; then
            echo "$w"
            return
        fi
    done
}
has_dialog() { test -n "$(dialog_of "$1")"; }
# shellcheck source=SCRIPTDIR/rebuild_step.sh
source "$(dirname "${BASH_SOURCE[0]}")/rebuild_step.sh"
# save_in_dialog NAME TITLE PATH: in the save dialog of that title, PATH typed over the
# name it suggests, then saved; the program's confirmation is then answered.
save_in_dialog() {
    local name=$1 title=$2 path=$3 dialog
    wait_for 10 "the save dialog ($name)" has_dialog "$title"
    dialog=$(dialog_of "$title")
    wait_for 5 "the keyboard focus in the save dialog ($name)" typed_in "$dialog"
    shot "$name-dialog"
    # The file name field holds the focus, its suggested name selected.
    xdotool key --clearmodifiers ctrl+a
    xdotool type --clearmodifiers --delay 10 "$path"
    xdotool key --clearmodifiers Return
    wait_for 10 "$path ($name)" test -s "$path"
    answer_message "$name"
}

# save_all_columns NAME PATH: the file menu's save of every column, into PATH.
save_all_columns() {
    xdotool key alt+f
    wait_for 5 "the file menu ($1)" more_than_baseline
    xdotool key a
    save_in_dialog "$1" '全ての列をCSVで保存' "$2"
}

# check_all_columns CSV JSON [VERDICT]...: the window's save of every column holds the
# lister's JSON rows, the last read on top, and the rows' DatCheck has each VERDICT.
check_all_columns() {
    python3 - "$@" <<'PY' || fail "the save of every column, read back: $1"
import csv, io, json, sys

def fail(text):
    sys.exit(text)

with open(sys.argv[1], "rb") as f:
    saved = f.read()
if not saved.endswith(b"\r\n"):
    fail("the last line is not ended")
rows = list(csv.reader(io.StringIO(saved.decode("utf-8"), newline="")))
with open(sys.argv[2], encoding="utf-8") as f:
    lister = [json.loads(line) for line in f]
header, body = rows[0], rows[1:]
if header != list(lister[0].keys()):
    fail(f"columns {header}, the lister's {list(lister[0].keys())}")
if header[-5:] != ["FilePath", "CRC32", "SHA1", "DatName", "DatCheck"] or len(header) != 20:
    fail(f"not the export's fifteen columns and the five more: {header}")
expected = [[str(row[key]) for key in header] for row in reversed(lister)]
if body != expected:
    for got, want in zip(body, expected):
        if got != want:
            fail(f"row {got}\nthe lister's {want}")
    fail(f"{len(body)} rows saved, the lister has {len(expected)}")
checks = {row["DatCheck"] for row in lister}
if not set(sys.argv[3:]) <= checks:
    fail(f"the rows' verdicts {checks} lack one of {sys.argv[3:]}")
PY
}

before=$(visible_windows)
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key F6
wait_for 5 "F6 to show the collection window (folder)" collection_shown
collection_window=$(comm -13 <(printf '%s\n' "$before") <(visible_windows) | head -n1)
baseline=$(visible_count)
sleep 0.3
shot folder-collection-window
eval "$(xdotool getwindowgeometry --shell "$collection_window")"
collection_x=$X collection_y=$Y collection_width=$WIDTH collection_height=$HEIGHT
# The fixdat button fills the left third of the window's bottom, the report's the middle.
xdotool mousemove $((collection_x + collection_width / 6)) $((collection_y + collection_height - 8)) click 1
answer_message "the fixdats of the folder"
xdotool mousemove $((collection_x + collection_width / 2)) $((collection_y + collection_height - 8)) click 1
save_in_dialog report 'レポートを保存' "$saved/report.csv"

# --- the file menu's save of every column ---------------------------------------
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
save_all_columns all-columns "$saved/all.csv"

# Each fixdat the lister writes, byte for byte, and no other. A fixdat is dated: when
# the day turned over between the lister's run and the window's, the lister runs again.
(cd "$program/fixdat" && find . -type f | LC_ALL=C sort) >"$work/window-fixdats.txt"
same_fixdats() {
    (cd "$lister/fixdat" && find . -type f | LC_ALL=C sort) >"$work/lister-fixdats.txt"
    cmp -s "$work/lister-fixdats.txt" "$work/window-fixdats.txt" || return 1
    local name
    while IFS= read -r name; do
        cmp -s "$lister/fixdat/$name" "$program/fixdat/$name" || return 1
    done <"$work/lister-fixdats.txt"
}
if ! same_fixdats; then
    lister_collection
    if ! same_fixdats; then
        diff "$work/lister-fixdats.txt" "$work/window-fixdats.txt" >&2 ||
            fail "the window wrote other fixdats than the lister"
        while IFS= read -r name; do
            diff "$lister/fixdat/$name" "$program/fixdat/$name" >&2 ||
                fail "the window's fixdat $name differs from the lister's"
        done <"$work/lister-fixdats.txt"
    fi
fi
# What the DATs themselves say is missing, found without the lister: the second
# DAT of a name apart from the first, the software by its short name.
expected_fixdats=(./"E2E Set fixdat.xml" ./"E2E Set (2) fixdat.xml" ./"E2E Software fixdat.xml")
for name in "${expected_fixdats[@]}"; do
    grep -qxF "$name" "$work/window-fixdats.txt" || fail "no fixdat $name"
done
grep -q '<game name="tamafrnd">' "$program/fixdat/E2E Software fixdat.xml" ||
    fail "the software list's fixdat does not name the software by its short name"
! grep -q 'acid2' "$program/fixdat/E2E Software fixdat.xml" ||
    fail "the software list's fixdat holds software the folder has"
for game in 'ポケットモンスター 赤 (Japan)' '口袋妖怪 金 (China)' 'CGB Acid (World)'; do
    grep -qF "<game name=\"$game\">" "$program/fixdat/E2E Set (2) fixdat.xml" ||
        fail "the second E2E Set's fixdat lacks $game"
done
! grep -q 'Micro City' "$program/fixdat/E2E Set (2) fixdat.xml" ||
    fail "the second E2E Set's fixdat holds a game the folder has"
if ! cmp -s "$lister/report.csv" "$saved/report.csv"; then
    diff "$lister/report.csv" "$saved/report.csv" >&2 || true
    fail "the window's report differs from the lister's"
fi

# Every column of the list, read back: each row of the window's save is the lister's
# row of that file, the newest on top as the list shows them.
check_all_columns "$saved/all.csv" "$lister/rows.json" OK BAD

# The report, read back: a line for each counted game, its holders rows of the folder.
python3 - "$lister/rows.json" "$saved/report.csv" <<'PY' || fail "the report, read back"
import csv, json, sys

def fail(text):
    sys.exit(text)

with open(sys.argv[1], encoding="utf-8") as f:
    lister = [json.loads(line) for line in f]
with open(sys.argv[2], encoding="utf-8", newline="") as f:
    report = list(csv.reader(f))
if report[0] != ["DatName", "DatFile", "Game", "Status", "FilePath"]:
    fail(f"the report's header: {report[0]}")
paths = {row["FilePath"] for row in lister}
statuses = {}
duplicates = []
for line in report[1:]:
    if len(line) != 5:
        fail(f"a report line of {len(line)} fields: {line}")
    held = line[4].split("\n") if line[4] else []
    if not set(held) <= paths:
        fail(f"the report names {held}, not all rows of the folder")
    if line[3] == "duplicates":
        duplicates.append(held)
    else:
        statuses.setdefault((line[0], line[2]), []).append(line[3])
# The groups of rows of one size and SHA-1, the first read first, in reading order.
groups = {}
for row in lister:
    groups.setdefault((row["FileSize"], row["SHA1"]), []).append(row["FilePath"])
expected_groups = [group for group in groups.values() if len(group) > 1]
if not expected_groups or duplicates != expected_groups:
    fail(f"the report's duplicates {duplicates}, the rows' {expected_groups}")
for key, status in {("E2E Set", "Micro City (World)"): "had",
                    ("E2E Set", "CGB Acid (World)"): "bad copy",
                    ("E2E Set", "口袋妖怪 金 (China)"): "missing",
                    ("E2E Software", "3 Choume no Tama - Tama and Friends (Japan)"): "missing"}.items():
    got = statuses.get(key, [])
    if status not in got:
        fail(f"{key} is {got} in the report, not {status}")
PY
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
xdotool key F6
baseline=$((baseline - 1))
wait_for 5 "the second F6 to hide the collection window (folder)" back_to_baseline

# --- the file menu's rebuild of the folder's rows, beside the lister's ----------
xdotool windowfocus --sync "$main" 2>/dev/null || xdotool windowfocus "$main"
rebuild_in_window folder "$collection"
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key ctrl+q
wait_for 10 "the program to end (folder)" program_ended
echo "PASS (no window manager): a dropped folder gave the lister's $folder_rows rows over it, in its order, its fixdats, report and every column"

# ================================================================================
# Under Openbox: frames, task-bar buttons, places and stacking.
# ================================================================================
window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
# Openbox that could not reach the display ends at once; it is started again (the
# server may still be busy with the last client's leaving), never more than three times.
openbox_running_or_up() { window_manager_up || kill -0 "$openbox_pid"; }
for attempt in 1 2 3; do
    openbox --sm-disable >>"$work/openbox.log" 2>&1 &
    openbox_pid=$!
    pids+=("$openbox_pid")
    sleep 0.2
    openbox_running_or_up 2>/dev/null && break
    echo "openbox ended at once (attempt $attempt)" >>"$work/openbox.log"
done
wait_for 10 "Openbox to start" window_manager_up

# What the window manager and the program say about a window.
extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ','; }
framed() { test -n "$(extents "$1")"; }
# flags, functions and decorations of _MOTIF_WM_HINTS, in decimal.
motif() {
    local f u d
    read -r f u d _ < <(xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ',')
    echo $((f)) $((u)) $((d))
}
has_state() { xprop -id "$1" _NET_WM_STATE | grep -qw "$2"; }
allows() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | grep -qw "$2"; }
# The frame's left, top, width and height, from the client's place and the extents.
frame_of() {
    local x y w h l r t b
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    read -r l r t b < <(extents "$1")
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# The one visible window of the program that was not visible before.
new_window() { comm -13 <(printf '%s\n' "$1") <(visible_windows) | head -n1; }
one_new_window() { test -n "$(new_window "$1")"; }
activate_main() {
    timeout 5 xdotool windowactivate --sync "$main" >/dev/null 2>&1 ||
        fail "Openbox did not activate the main window"
}

# Motif bits (the names of _MOTIF_WM_HINTS).
mwm_decorations_flag=2
mwm_func_resize=2 mwm_func_minimize=8 mwm_func_maximize=16 mwm_func_close=32
mwm_decor_border=2 mwm_decor_resizeh=4 mwm_decor_title=8 mwm_decor_minimize=32 mwm_decor_maximize=64

# A DAT whose game holds two roms, which the rebuild places in a folder of the game's
# name; its name comes first in the dat folder, so its roms are judged by it.
pair_rom() {
    local crc sha1
    read -r crc sha1 <<<"$(hashes_of "$2")"
    printf '    <rom name="%s" size="%s" crc="%s" sha1="%s"/>\n' "$1" "$(stat -c %s "$2")" "$crc" "$sha1"
}
{
    printf '<?xml version="1.0"?>\n<datafile>\n  <header><name>E2E Pairs</name></header>\n'
    printf '  <game name="Tobu and Airaki (World)">\n'
    pair_rom 'トブ.gb' "$roms/gbdev-database/tobutobugirl__tobu.gb"
    pair_rom 'airaki.gb' "$roms/gbdev-database/airaki__airaki.gb"
    printf '  </game>\n</datafile>\n'
} >"$program/dat/pair.xml"

start_program openbox
wait_for 10 "Openbox to frame the main window" framed "$main"
activate_main

# --- the side windows at their first show ----------------------------------------
before=$(visible_windows)
xdotool key F7
wait_for 5 "the text window" one_new_window "$before"
text=$(new_window "$before")
before=$(visible_windows)
xdotool key F8
wait_for 5 "the search window" one_new_window "$before"
search=$(new_window "$before")
wait_for 5 "Openbox to frame the search window" framed "$search"
baseline=$(visible_count)
sleep 0.3
shot openbox-side-windows

read -r sl sr st sb < <(extents "$search")
[ "$sl" -gt 0 ] && [ "$sr" -gt 0 ] && [ "$st" -gt 0 ] && [ "$sb" -gt 0 ] ||
    fail "the search window has no sizing border: frame extents $sl $sr $st $sb"
# A title bar would make the top of the frame thicker than its sides.
[ "$st" -eq "$sl" ] || fail "the search window has a title bar: frame extents $sl $sr $st $sb"
read -r mf _ md < <(motif "$search")
((mf & mwm_decorations_flag && md & mwm_decor_border && !(md & mwm_decor_title))) ||
    fail "the search window does not ask for a border without title: Motif $(motif "$search")"
for w in "$text" "$search"; do
    has_state "$w" _NET_WM_STATE_SKIP_TASKBAR || fail "window $w has a task-bar button"
done

read -r mx my mw _ < <(frame_of "$main")
main_client_width=$(xwininfo -id "$main" | sed -n 's/.*Width: *//p')
read -r tx ty _ _ < <(frame_of "$text")
read -r sx sy _ _ < <(frame_of "$search")
[ "$tx" -eq "$mx" ] && [ "$ty" -eq $((my - 20)) ] ||
    fail "the text window stands at $tx,$ty, not on the main window's top edge ($mx,$((my - 20)))"
[ "$sy" -eq "$ty" ] || fail "the search window's top is $sy, the text window's $ty"
[ "$sx" -eq $((mx + main_client_width + 8)) ] ||
    fail "the search window's left is $sx, not $((mx + main_client_width + 8))"

# --- the version window: centred on the main window, fixed, no minimise/maximise --
activate_main
xdotool key alt+h
sleep 0.3
xdotool key Return
version_shown() { xdotool search --all --onlyvisible --pid "$zider_pid" --name '^バージョン情報$'; }
wait_for 10 "the version window" version_shown
version=$(version_shown | head -n1)
wait_for 5 "Openbox to frame the version window" framed "$version"
sleep 0.3
shot openbox-version
read -r vx vy vw vh < <(frame_of "$version")
read -r mx my mw mh < <(frame_of "$main")
dx=$(((2 * vx + vw) - (2 * mx + mw))) dy=$(((2 * vy + vh) - (2 * my + mh)))
((dx <= 4 && dx >= -4 && dy <= 4 && dy >= -4)) ||
    fail "the version window is not centred on the main window: centre off by $((dx / 2)),$((dy / 2))"

# Openbox draws a minimise button on every dialog whatever the hints say (it never
# lets them take a button away); what the window asks for is checked instead.
check_fixed_dialog() {
    local name=$1 w=$2 close=$3 f u d
    read -r f u d < <(motif "$w")
    ((f & mwm_decorations_flag && d & mwm_decor_title)) ||
        fail "the $name does not ask for a title bar: Motif $f $u $d"
    ((!(u & (mwm_func_resize | mwm_func_minimize | mwm_func_maximize)))) ||
        fail "the $name asks to be resized, minimised or maximised: Motif functions $u"
    ((!(d & (mwm_decor_resizeh | mwm_decor_minimize | mwm_decor_maximize)))) ||
        fail "the $name asks for a resize handle or minimise/maximise buttons: Motif decorations $d"
    [ $((u & mwm_func_close ? 1 : 0)) -eq "$close" ] || fail "the $name's close box: Motif functions $u"
    ! allows "$w" _NET_WM_ACTION_MAXIMIZE_VERT || fail "Openbox lets the $name be maximised"
    ! allows "$w" _NET_WM_ACTION_RESIZE || fail "Openbox lets the $name be resized"
}
check_fixed_dialog "version window" "$version" 1
xdotool key Return
wait_for 5 "the version window to close" back_to_baseline

# --- the save dialog --------------------------------------------------------------
activate_main
xdotool key ctrl+s
save_shown() { xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Save Option$'; }
wait_for 10 "the save dialog" save_shown
save=$(save_shown | head -n1)
wait_for 5 "Openbox to frame the save dialog" framed "$save"
shot openbox-save
check_fixed_dialog "save dialog" "$save" 0
has_state "$save" _NET_WM_STATE_SKIP_TASKBAR || fail "the save dialog has a task-bar button"
xdotool key Escape
wait_for 5 "the save dialog to close" back_to_baseline

# --- an import long enough to be closed in its middle -----------------------------
# Rows first, so that the close is asked about whatever step it reaches.
activate_main
drop small "${first_drop[@]}"

# --- the save of every column under a window manager ----------------------------
activate_main
save_all_columns openbox-all-columns "$saved/openbox-all.csv"
LC_ALL=C "$scan" --json --path --hashes --userlist "$program/gb.dat" --dat "$program/dat" \
    "${first_drop[@]}" >"$lister/openbox-rows.json" 2>>"$work/lister-collection.log" ||
    fail "the lister's rows of the first drop"
check_all_columns "$saved/openbox-all.csv" "$lister/openbox-rows.json" OK

# --- the file menu's rebuild under a window manager -----------------------------
# Besides the first drop's rows: games the published DATs know, and a zip under names
# of its own holding the other rom of the pair's game and one more of those games.
rebuild_drop=(
    "$roms/gbdev-database/wyrmhole__Wyrmhole.gb"
    "$roms/gbdev-database/catmario-gb__catmario-gb.gbc"
    "$work/known.zip"
)
"$make_archive" "$work/known.zip" "ゲーム/夜明け.gb=$roms/gbdev-database/dawn-will-come__DawnWillCome.gb" \
    "エア.gb=$roms/gbdev-database/airaki__airaki.gb" || fail "could not make the zip of known games"
activate_main
drop rebuild "${rebuild_drop[@]}"
activate_main
rebuild_in_window openbox "${first_drop[@]}" "${rebuild_drop[@]}"
# Many paths to one large (sparse) image: each is read and summed in full.
mkdir "$work/many"
truncate -s 64M "$work/many/big.gb"
many=()
for i in $(seq 1 200); do
    ln -s big.gb "$work/many/image$i.gb"
    many+=("$work/many/image$i.gb")
done
before=$(visible_windows)
start_drop many "${many[@]}"
wait_for 10 "the progress window" one_new_window "$before"
progress=$(new_window "$before")
has_state "$progress" _NET_WM_STATE_ABOVE || fail "the progress window is not top-most"
has_state "$progress" _NET_WM_STATE_SKIP_TASKBAR || fail "the progress window has a task-bar button"
# The window manager's close, as its close button would ask for it.
wmctrl -i -c "$main"
question_shown() { test "$(xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' | wc -l)" -ge 2; }
wait_for 10 "the closing question" question_shown
question=$(xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' | grep -vx "$main" | head -n1)
visible_windows | grep -qx "$progress" || fail "the import ended before the close reached it"
sleep 0.3
shot openbox-question
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ',' | tr ' ' '\n')
position() { printf '%s\n' "$stacking" | grep -n -i -x "$(printf '0x%x' "$1")" | cut -d: -f1; }
[ "$(position "$question")" -gt "$(position "$progress")" ] ||
    fail "the closing question stands below the progress window"
# Cancel: the import goes on to its end and the program stays.
xdotool key Escape
wait_for 30 "the import to finish after the question" back_to_baseline
kill "$drag_pid" 2>/dev/null || true
program_ended && fail "the program ended although the closing was cancelled"

activate_main
xdotool key ctrl+q
wait_for 10 "the program to end under Openbox" program_ended
echo "PASS (Openbox): frames, task-bar buttons, places and stacking as expected"
