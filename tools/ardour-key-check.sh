#!/usr/bin/env bash
# Tries the plug-in's keyboard handling inside a real host, Ardour 7 (Debian's
# package), as a musician would, with one editor open and the transport
# rolling, under a virtual display with openbox; Ardour runs under gdb, whose
# printing breakpoints in the plug-in count every preset loaded or saved, and
# inotify counts every preset written. Run by hand, not by CI.
#
#   "released elsewhere": an existing name typed in the save dialog, Return
#   held until the Replace question shows, a click on Ardour's mixer while the
#   key is still down, the key let go there, a click back on the question,
#   then one fresh Return: it must answer the question, writing the preset
#   once. A question the editor covers is first brought forward by a click on
#   the panel, which the question blocks. When the fresh Return does not
#   answer, a second one is tried and told.
#   "next arrow": a click on the next-preset arrow, then Return held and let
#   go: the click loads one preset, and the key does nothing: no load, no
#   panel button pressed.
#
#   tools/ardour-key-check.sh [options]
#     --bundle PATH    the VST3 bundle (default: the Release build in build-tests/)
#     --rounds N       "released elsewhere" rounds (default 10)
#     --tab N          more such rounds with Tab pressed before the fresh
#                      Return (default 3; 0 skips them): whether that Return
#                      closed the question, and with Replace; told, not checked
#     --arrow N        "next arrow" rounds (default 5)
#     --hold MS        how long Return is held before the click on the mixer
#                      (default 1000); the X server repeats a held key after
#                      660 ms, then every 40 ms
#     --arrow-hold MS  how long Return is held after the arrow's click (default 1500)
#     --work DIR       keep the work folder there (session, home folder, Ardour's
#                      and gdb's output); by default a temporary one is removed
#
# Ends with one line per check, and a non-zero status when one fails: every
# fresh Return answered the question, the arrow's clicks loaded one preset
# each and the held key none, Ardour alive at the end, no X error in its
# output, and Ctrl+Q ended it with status 0.
# Needs what tools/ardour-host.sh needs, gdb, inotify-tools, and bash 5.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="$root/build-tests/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
rounds=10 tab_rounds=3 arrow_rounds=5 hold_ms=1000 arrow_hold_ms=1500 keep=""

while [ $# -gt 0 ]; do
    case "$1" in
        --bundle) bundle="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --tab) tab_rounds="$2"; shift 2 ;;
        --arrow) arrow_rounds="$2"; shift 2 ;;
        --hold) hold_ms="$2"; shift 2 ;;
        --arrow-hold) arrow_hold_ms="$2"; shift 2 ;;
        --work) keep="$2"; shift 2 ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle" >&2; exit 2; }
source "$root/tools/ardour-host.sh"

if [ -n "$keep" ]; then
    work="$keep"; rm -rf "$work"; mkdir -p "$work"; work="$(cd "$work" && pwd)"
else
    work="$(mktemp -d)"
fi
cleanup() { xdotool keyup Return 2>/dev/null || true; ardour_cleanup; [ -n "$keep" ] || rm -rf "$work"; }
trap cleanup EXIT
started=$SECONDS

# What the plug-in does, each told on a line of its own in Ardour's output.
instances=1 debug=1
gdb_commands="$work/count.gdb"
cat > "$gdb_commands" <<'EOF'
set print thread-events off
set dprintf-style gdb
handle SIG32 SIG33 SIG34 nostop noprint pass
dprintf dv::presets::Manager::loadPreset,"ACT load\n"
dprintf dv::presets::Manager::savePreset,"ACT save\n"
dprintf PresetCommands::step,"ACT step\n"
dprintf PresetCommands::showSaveDialog,"ACT save-dialog\n"
dprintf juce::Button::keyPressed,"ACT key-on-button\n"
EOF
log="$work/ardour.log"
# Not anchored at the line's start: the framework's beep (a BEL) may stand before one.
acts() { grep -a -c "ACT $1\$" "$log" || true; }

ardour_prepare_home "$bundle"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
ardour_make_session
ardour_start_display

# Every preset written, one line each: the writer fills a temporary file
# beside it and renames it into place.
inotifywait -m -q -e close_write -e moved_to --format '%e %f' "$folder" > "$work/writes" 2>/dev/null &
pids+=($!)
sleep 0.5
writes() { grep -v '_temp' "$work/writes" | grep -c . || true; }

ardour_start 1
editor="$(editor_of 1)"
ardour_roll
read -r ox oy < <(plugin_origin "$editor")
[ -n "${ox:-}" ] || { echo "no plug-in window in the editor" >&2; exit 1; }
# The panel's top-left corner: the wooden cheek lies left of it.
panel_x=$((ox + 44)) panel_y=$oy
click_panel() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1; }

question_shown() { local id; for id in $(xdotool search --name '^Replace Preset\?$' 2>/dev/null); do viewable "$id" && { echo "$id"; return 0; }; done; return 1; }
wait_question() { local q; for _ in $(seq 150); do q="$(question_shown || true)"; [ -n "$q" ] && { echo "$q"; return 0; }; sleep 0.02; done; return 1; }
focus_name() { local f; f="$(xdotool getwindowfocus 2>/dev/null || true)"; [ -n "$f" ] && xdotool getwindowname "$f" 2>/dev/null || echo "?"; }
# Whether a window lies under another in the window manager's stacking order.
below() { xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk -v a="$(printf '0x%x' "$1")" -v b="$(printf '0x%x' "$2")" \
    '{ for (i = 5; i <= NF; i++) { if ($i == a) pa = i; if ($i == b) pb = i } } END { exit !(pa && pb && pa < pb) }'; }
close_leftovers()
{
    for _ in 1 2 3 4; do
        [ -n "$(dialog_mapped || true)$(question_shown || true)" ] || break
        xdotool key Escape; sleep 0.4
    done
}
open_dialog() { click_save "$editor" || return 1; wait_dialog > /dev/null || return 1; sleep 0.4; }

# An empty place in Ardour's mixer, where a click selects nothing.
eval "$(xdotool getwindowgeometry --shell "$main")"
mixer_x=$((X + 600)) mixer_y=$((Y + 600))

# The existing preset the rounds type.
open_dialog || { echo "SAVE... opened no dialog" >&2; exit 1; }
xdotool type --delay 40 "Taken"
xdotool key Return
sleep 1
[ -f "$folder/Taken.kovra" ] || { echo "could not save the first preset" >&2; exit 1; }

answered=0 answered_second=0 tab_answered=0 tab_replaced=0 raised_by_panel=0 setup_failed=0
for i in $(seq $((rounds + tab_rounds))); do
    tab=0 label="round $i"
    [ "$i" -gt "$rounds" ] && { tab=1; label="Tab round $((i - rounds))"; }
    ardour_alive || break
    close_leftovers
    if ! open_dialog; then echo "$label: SAVE... opened no dialog"; setup_failed=$((setup_failed + 1)); continue; fi
    xdotool type --delay 40 "Taken"
    sleep 0.2
    w0=$(writes)
    down=${EPOCHREALTIME/./}
    xdotool keydown Return
    question="$(wait_question || true)"
    rest=$(( hold_ms - (${EPOCHREALTIME/./} - down) / 1000 ))
    [ "$rest" -gt 0 ] && sleep "$(ms_as_s "$rest")"
    if [ -z "$question" ] || ! viewable "$question"; then
        xdotool keyup Return
        echo "$label: $([ -z "$question" ] && echo "no Replace question showed" || echo "the held key closed the question") (writes $(( $(writes) - w0 )))"
        setup_failed=$((setup_failed + 1)); sleep 0.5; continue
    fi

    # Away to the mixer, the key let go there.
    xdotool mousemove "$mixer_x" "$mixer_y" click 1
    sleep 0.3
    xdotool keyup Return
    sleep 0.5
    focus_away="$(focus_name)"
    held_writes=$(( $(writes) - w0 ))

    # Back to the question; when the editor covers it, a click on the panel's
    # empty header ground, blocked by the question, brings it forward.
    if below "$question" "$editor"; then
        raised_by_panel=$((raised_by_panel + 1))
        click_panel 366 48
        sleep 0.5
    fi
    eval "$(xdotool getwindowgeometry --shell "$question")"
    xdotool mousemove $((X + 200)) $((Y + 45)) click 1     # its message, away from the buttons
    sleep 0.5
    focus_back="$(focus_name)"

    [ "$tab" = 1 ] && { xdotool key Tab; sleep 0.2; }
    w1=$(writes)
    xdotool key Return
    for _ in $(seq 75); do viewable "$question" || break; sleep 0.02; done
    sleep 0.5
    w2=$(writes)
    line="$label: focus after the release: $focus_away; after the click back: $focus_back; writes while held $held_writes;"
    if [ "$tab" = 1 ] && ! viewable "$question"; then
        # Tab may move the focus from Replace to Cancel: the question closed is
        # what tells the key was heard.
        tab_answered=$((tab_answered + 1)); [ $((w2 - w1)) = 1 ] && tab_replaced=$((tab_replaced + 1))
        echo "$line the first fresh Return, after Tab, closed it (writes $((w2 - w1)))"
    elif ! viewable "$question" && [ $((w2 - w1)) = 1 ] && [ -z "$(dialog_mapped || true)" ]; then
        answered=$((answered + 1))
        echo "$line the first fresh Return answered it (writes $((w2 - w1)))"
    else
        note="the first fresh Return$([ "$tab" = 1 ] && echo ", after Tab,") did not answer it: question $(viewable "$question" && echo "still open" || echo "gone"), writes $((w2 - w1))"
        if viewable "$question"; then
            xdotool key Return
            for _ in $(seq 75); do viewable "$question" || break; sleep 0.02; done
            sleep 0.5
            w3=$(writes)
            if ! viewable "$question" && [ $((w3 - w2)) = 1 ]; then
                [ "$tab" = 1 ] || answered_second=$((answered_second + 1))
                note+="; a second Return answered it"
            else
                note+="; a second Return did not either (writes $((w3 - w2)))"
            fi
        fi
        echo "$line $note"
    fi
    [ "$held_writes" = 0 ] || setup_failed=$((setup_failed + 1))
done
close_leftovers

# The next-preset arrow, then Return held.
arrow_ok=0 click_loads_total=0 key_loads_total=0 key_buttons_total=0
for i in $(seq "$arrow_rounds"); do
    ardour_alive || break
    close_leftovers
    l0=$(acts load)
    click_panel 263 28
    sleep 0.8
    l1=$(acts load) s1=$(acts step) k1=$(acts key-on-button) d1=$(acts save-dialog)
    focus="$(focus_name)"
    xdotool keydown Return
    sleep "$(ms_as_s "$arrow_hold_ms")"
    xdotool keyup Return
    sleep 0.8
    l2=$(acts load) s2=$(acts step) k2=$(acts key-on-button) d2=$(acts save-dialog)
    by_click=$((l1 - l0)) by_key=$((l2 - l1))
    click_loads_total=$((click_loads_total + by_click)) key_loads_total=$((key_loads_total + by_key))
    # The key must do nothing at all: no load, no button pressed.
    [ "$by_click" = 1 ] && [ "$by_key" = 0 ] && [ "$k2" = "$k1" ] && arrow_ok=$((arrow_ok + 1))
    key_buttons_total=$((key_buttons_total + k2 - k1))
    echo "arrow round $i: focus after the click: $focus; loads by the click $by_click, by the held key $by_key (while held: arrow steps $((s2 - s1)), keys taken by a button $((k2 - k1)), save dialogs opened $((d2 - d1)))"
done

if ardour_alive; then
    alive_at_end=yes
    ardour_quit
else
    alive_at_end=no
    ardour_ended="had ended"
fi
# Ardour's own end, as gdb tells it.
exited="$(grep -a -o '\[Inferior 1 (process [0-9]*) exited[^]]*\]' "$log" | tail -1 || true)"
case "$exited" in
    *"exited normally"*) ardour_status=0 ;;
    *"exited with code"*) ardour_status=$((8#$(sed 's/.*code \([0-7]*\).*/\1/' <<< "$exited"))) ;;
    *) ardour_status="none (it did not exit by itself)" ;;
esac
x_errors="$(grep -a -c -E 'X Error|X Window System error|BadWindow|BadMatch|BadDrawable|BadAccess|BadValue|error_code' "$log" || true)"
stops="$(grep -a -c -E 'received signal SIG|^Breakpoint 1, ' "$log" || true)"

checks=0 failed=0
check()   # condition... -- line
{
    local line="${*: -1}"
    checks=$((checks + 1))
    if "${@:1:$#-1}"; then echo "  ok    $line"; else echo "  FAIL  $line"; failed=$((failed + 1)); fi
}
both() { [ "$1" -eq 0 ] && [ "$2" -eq 0 ]; }

echo "bundle: $bundle; $((SECONDS - started)) s"
check both $((rounds - answered)) "$setup_failed" \
    "released elsewhere: the first fresh Return answered the question $answered of $rounds (a second Return answered $answered_second; rounds gone wrong before it, or with writes while held: $setup_failed; questions brought forward by a click on the panel: $raised_by_panel)"
[ "$tab_rounds" -gt 0 ] && echo "  info  with Tab first: the first fresh Return closed the question $tab_answered of $tab_rounds, replacing the preset $tab_replaced times"
check [ "$arrow_ok" -eq "$arrow_rounds" ] \
    "next arrow: clean $arrow_ok of $arrow_rounds; loads by the clicks $click_loads_total, by the held key $key_loads_total; keys taken by a panel button $key_buttons_total"
check [ "$alive_at_end" = yes ] "Ardour alive at the end: $alive_at_end"
check both "$x_errors" "$stops" "X errors in Ardour's output: $x_errors; stops on a signal or a failing exit: $stops"
check [ "$ardour_status" = 0 ] "Ctrl+Q: ${ardour_ended%%,*}; Ardour's exit status $ardour_status"
[ "$x_errors" -gt 0 ] && grep -a -m 3 -E -A3 'X Error|X Window System error' "$log" | sed 's/^/  | /'
echo "$((checks - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
