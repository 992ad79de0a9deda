# shellcheck shell=bash disable=SC2154  # the sourcing script sets work, program, scan...
# The file menu's rebuild, driven in the real window and held against the lister's.
# Sourced by drop_export.sh, whose helpers (wait_for, fail, shot, the window lookups)
# and variables (work, program, scan, main, zider_pid, baseline) it uses.

rebuild_chooser_title='整理したファイルを置くフォルダ'

# The program's message box other than the one given, if one is visible.
other_message() {
    xdotool search --all --onlyvisible --pid "$zider_pid" --name '^Karvel II Zider 5$' |
        grep -vx -e "$main" -e "${1:-none}" | head -n1
}
other_message_focused() {
    local w
    w=$(other_message "${1:-}") && [ -n "$w" ] && typed_in "$w"
}
window_gone() { ! visible_windows | grep -qx "$1"; }

# The names under a folder, a line each, with their kinds: a file's size is its own.
tree_listing() {
    (cd "$1" && find . -mindepth 1 -printf '%y %s %p\n' | LC_ALL=C sort -k3) |
        awk '$1 == "d" { $2 = "-" } { print }'
}

# rebuild_in_window NAME INPUT...: the list's rows rebuilt by the window into a fresh
# folder typed into its folder chooser, the plan accepted as it stands (copies), and
# the tree held byte for byte against the lister's rebuild of INPUTs with the same DATs.
rebuild_in_window() {
    local name=$1
    shift
    local out="$work/rebuilt-$name" expected="$work/rebuilt-$name-lister" chooser plan
    mkdir "$out"
    xdotool key --clearmodifiers alt+f
    wait_for 5 "the file menu ($name)" more_than_baseline
    xdotool key --clearmodifiers r
    wait_for 10 "the folder chooser ($name)" has_dialog "$rebuild_chooser_title"
    chooser=$(dialog_of "$rebuild_chooser_title")
    wait_for 5 "the keyboard focus in the folder chooser ($name)" typed_in "$chooser"
    shot "$name-rebuild-chooser"
    # The folder's name field holds the focus; the trailing "/" gives the completer
    # nothing to offer, so that Return reaches the dialog's Choose button.
    xdotool key --clearmodifiers ctrl+a
    xdotool type --clearmodifiers --delay 10 "$out/"
    shot "$name-rebuild-chooser-typed"
    xdotool key --clearmodifiers Return
    wait_for 10 "the folder chooser to close ($name)" window_gone "$chooser"
    wait_for 10 "the rebuild's plan ($name)" other_message_focused
    plan=$(other_message)
    sleep 0.3
    shot "$name-rebuild-plan"
    # OK is the default button; the hard-link box is left unticked.
    xdotool key --clearmodifiers Return
    wait_for 20 "the rebuild's result ($name)" other_message_focused "$plan"
    sleep 0.3
    shot "$name-rebuild-result"
    xdotool key --clearmodifiers Return
    wait_for 10 "the rebuild's result to close ($name)" back_to_baseline

    # The inputs hold no conflict and nothing unreadable: the lister ends with 0.
    LC_ALL=C "$scan" --dat "$program/dat" --rebuild "$expected" "$@" \
        >/dev/null 2>"$work/lister-rebuild-$name.log" || fail "the lister's rebuild ($name)"
    tree_listing "$out" >"$work/rebuilt-$name.txt"
    tree_listing "$expected" >"$work/rebuilt-$name-lister.txt"
    grep -q '^f ' "$work/rebuilt-$name-lister.txt" ||
        fail "the lister's rebuild ($name) placed no file: the step would prove nothing"
    if ! cmp -s "$work/rebuilt-$name-lister.txt" "$work/rebuilt-$name.txt"; then
        diff "$work/rebuilt-$name-lister.txt" "$work/rebuilt-$name.txt" >&2 || true
        fail "the window's rebuild ($name) placed other names or sizes than the lister's"
    fi
    diff -r "$expected" "$out" >&2 || fail "the window's rebuild ($name) differs from the lister's"
    # Copies, as the unticked box asks: no file placed shares its bytes with another name.
    [ -z "$(find "$out" -type f -links +1)" ] ||
        fail "the window's rebuild ($name) placed hard links, not copies"
    sed 's/^/    /' "$work/rebuilt-$name.txt"
    echo "rebuild ($name): the window placed the lister's $(grep -c '^f ' "$work/rebuilt-$name.txt") files under $(grep -c '^d ' "$work/rebuilt-$name.txt") folders"
}
