#!/usr/bin/env bash
# Leaves the standalone's window by the window manager's own keys and comes
# back to it, as a musician does, under a virtual display with openbox and
# another program's window beside it (xmessage), the pointer resting where it
# is, no click; then tries the keys of what held them. The app runs under
# gdb, whose printing breakpoints count what each key did. The promise:
# after coming back every key acts as itself, as it would had the musician
# never left (a modifier let go in another window is not held any more).
# Run by hand, not by CI.
#
#   Each round: one holder of the keys set up, then away and back one way,
#   then two idle seconds, in which the window system's focus must not move,
#   then the holder's keys:
#     keyboard    one of the on-screen keyboard's keys clicked; A, S and D
#                 each tapped must play its note (72, 74, 76) once and let
#                 it go, and play no other
#     value-box   OP1 RATIO's value box clicked (its editor opens); a digit
#                 and Return must set the value (one editor opened)
#     search      the preset browser opened by the name plate (its search
#                 field has the keys); two letters must reach the field, then
#                 Return must load the first match once and close the
#                 browser, or (every other round) Escape close it, loading
#                 nothing
#     save-name   the save dialog opened by SAVE... (its name field has the
#                 keys; its window is the one come back to); a name typed
#                 must reach the field and Return save the preset under that
#                 name, closing the dialog
#   The ways away and back:
#     alt-tab        Alt held, Tab, Alt let go (openbox cycles the windows in
#                    the order they last had the focus), to the other
#                    program's window, then the same back; where it lands on
#                    another window, Alt held and Tab twice (then three times)
#     shift-alt-tab  the same with Shift held too (the other way round)
#     desktop        Ctrl+Alt+Right (openbox shows the next desktop, on which
#                    no window is), then Ctrl+Alt+Left back
#   After each round whatever is left open (the browser, the save dialog or
#   its question, a list, a value editor) is counted and closed.
#
#   tools/coming-back-check.sh [options]
#     --app PATH      the standalone (default: the Release build in build/)
#     --rounds N      Alt+Tab round trips with each holder (default 10)
#     --others N      round trips with each holder by Shift+Alt+Tab and by
#                     the desktop switch (default 3)
#     --holders LIST  the holders tried, comma-separated (default
#                     keyboard,value-box,search,save-name)
#     --cpus LIST     the app and the busy loops run on these cores alone (as
#                     taskset takes them)
#     --busy N        N busy loops beside the app for the whole run (default 0)
#     --log FILE      the app's standard error goes there (default: discarded)
#
# Prints a line for each round that was not clean, then a line a holder and
# way (clean rounds, keys that acted as themselves, focus moves while idle,
# rounds not tried, the Tabs or desktop switches pressed), and exits non-zero
# when a round was not clean, was not tried or left something open.
# Needs bash 5, Xvfb, openbox, xdotool, x11-utils (xmessage too),
# imagemagick and gdb.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
rounds=10 others=3 holders="keyboard,value-box,search,save-name" cpus="" busy=0 log=/dev/null

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --others) others="$2"; shift 2 ;;
        --holders) holders="$2"; shift 2 ;;
        --cpus) cpus="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }
IFS=, read -r -a holder_list <<< "$holders"
for h in "${holder_list[@]}"; do
    case "$h" in keyboard|value-box|search|save-name) ;; *) echo "no holder $h" >&2; exit 2 ;; esac
done

work="$(mktemp -d)"
pids=()
inferior=""
app_exe="$(readlink -f "$app")"
inferior_alive() { [ -n "$inferior" ] && [ "$(readlink -f "/proc/$inferior/exe" 2>/dev/null)" = "$app_exe" ]; }
cleanup()
{
    local k
    for k in Alt_L Shift_L Control_L a s d Return; do xdotool keyup "$k" 2>/dev/null || true; done
    # gdb stops the app on a TERM and may hold it there: KILL if it stays.
    if inferior_alive; then
        kill "$inferior" 2>/dev/null || true
        for _ in $(seq 20); do inferior_alive || break; sleep 0.1; done
        inferior_alive && kill -KILL "$inferior" 2>/dev/null || true
    fi
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
started=$SECONDS

source "$root/tools/save-dialog-windows.sh"

# What the panel does, a line each as it happens. Without debug information
# gdb stops at a function's first instruction, where the registers still
# hold the arguments: a note's number (rdx), the text inserted (rsi, a
# String whose first member points at its characters).
cat > "$work/count.gdb" <<'EOF'
set pagination off
set confirm off
set breakpoint pending on
set print thread-events off
set dprintf-style gdb
handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 nostop noprint pass
dprintf dv::presets::Manager::loadPreset,"ACT load\n"
dprintf dv::presets::Manager::savePreset,"ACT save\n"
dprintf ui::PresetBrowser::open,"ACT browser\n"
dprintf juce::TextEditor::insertTextAtCaret,"ACT text %d\n",*(char*)*(long*)$rsi
dprintf juce::AudioProcessorParameter::sendValueChangedMessageToListeners,"ACT param\n"
dprintf juce::MidiKeyboardState::noteOn,"ACT note-on %d\n",$rdx
dprintf juce::MidiKeyboardState::noteOff,"ACT note-off %d\n",$rdx
dprintf juce::Label::showEditor,"ACT editor\n"
dprintf juce::Label::editorAboutToBeHidden,"ACT editor-hidden\n"
run
EOF

home="$work/home"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
screen=1920x1200 wm=openbox
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")
app_launcher=(${pin[@]+"${pin[@]}"} stdbuf -oL gdb -q -batch -x "$work/count.gdb" --args)
app_out="$work/acts"
start_standalone

find_inferior || { echo "the standalone is not among the processes started here" >&2; exit 1; }

# Another program's window, the one Alt+Tab goes to, beside the app's.
xmessage -geometry 300x80+1560+1080 -name other "Another program" > /dev/null 2>&1 &
pids+=($!)
other=""
for _ in $(seq 100); do other="$(xdotool search --onlyvisible --name '^other$' 2>/dev/null | head -1 || true)"; [ -n "$other" ] && break; sleep 0.1; done
[ -n "$other" ] || { echo "the other program's window never showed" >&2; exit 1; }

for _ in $(seq "$busy"); do
    ${pin[@]+"${pin[@]}"} sh -c 'while :; do :; done' &
    pids+=($!)
done

# The panel's top-left corner: the wooden cheek beside it, the shell's bar
# and notice above it.
eval "$(xdotool getwindowgeometry --shell "$main")"
panel_x=$((X + 44)) panel_y=$((Y + 59))
click() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1; }
# Where things lie on the panel at 100 %: the name plate, SAVE..., OP1
# RATIO's value box, a white key of the on-screen keyboard, the header's
# empty ground.
plate="143 28" save="319 28" value_box="51 767" piano_key="111 950" ground="366 48"

lines() { wc -l < "$app_out"; }
count_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | grep -c -E "^ACT ($2)\$" || true; }
acts() { grep -c -E "^ACT ($1)\$" "$app_out" || true; }
typed_since() { count_since "$1" 'text [1-9][0-9]*'; }
wait_for()   # ms command...
{
    local end=$(( ${EPOCHREALTIME/./} / 1000 + $1 )); shift
    until "$@"; do
        [ $(( ${EPOCHREALTIME/./} / 1000 )) -ge "$end" ] && return 1
        sleep 0.05
    done
}
# gdb tells what the app did late on a busy machine: up to 3 s for a line of
# a kind (or `3` of them) since a mark.
told_since() { local from="$1" what="$2" want="${3:-1}"; wait_for 3000 eval '[ "$(count_since "$from" "$what")" -ge "$want" ]'; }

# The browser dims the panel around its card: the mean grey of the header's
# top edge is then less than with it closed.
shade() { import -window root -crop "560x8+$((panel_x + 700))+$((panel_y + 2))" -colorspace Gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null || echo 0; }
clear_shade="$(shade)"
browser_shown() { local now; now="$(shade)"; [ $((now * 100)) -lt $((clear_shade * 85)) ]; }
browser_hidden() { ! browser_shown; }
question_shown() { local id; for id in $(xdotool search --name '^Replace Preset\?$' 2>/dev/null); do viewable "$id" && { echo "$id"; return 0; }; done; return 1; }
menus_open() { local n=0 id; for id in $(xdotool search --name '^menu$' 2>/dev/null); do viewable "$id" && n=$((n + 1)); done; echo "$n"; }
editors_open() { [ "$(acts editor)" -gt "$(acts editor-hidden)" ]; }


# Away from the window that holds the keys and back to it, one way.
away_and_back()   # way window
{
    case "$1" in
        alt-tab|shift-alt-tab)
            wm_switch_to "$1" "$other" || return 1
            sleep 0.4
            wm_switch_to "$1" "$2" || return 1 ;;
        desktop)
            wm_presses=$((wm_presses + 2))
            wm_desktop_away_and_back "$2" || return 1 ;;
    esac
    sleep 0.4
}

# The app's window in front, the pointer resting on the header's ground.
front() { xdotool windowactivate --sync "$main" 2>/dev/null || true; xdotool mousemove $((panel_x + 366)) $((panel_y + 48)); sleep 0.3; }

# Each holder: set up, away and back, its keys. Sets `keys_ok` and `keys_of`
# (the keys that acted as themselves, and those pressed), `moves` and
# `note`; false when the holder could not be set up or the way did not land.
holder_keyboard()   # way round
{
    local m m1 letter n played=""
    front
    click $piano_key; sleep 0.5
    away_and_back "$1" "$main" || { note="the way did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m=$(lines)
    for letter in a s d; do
        case "$letter" in a) n=72 ;; s) n=74 ;; d) n=76 ;; esac
        m1=$(lines)
        xdotool keydown "$letter"; sleep 0.25; xdotool keyup "$letter"; sleep 0.3
        told_since "$m1" "note-off $n" || true
        keys_of=$((keys_of + 1))
        [ "$(count_since "$m1" "note-on $n")" = 1 ] && [ "$(count_since "$m1" "note-off $n")" = 1 ] \
            && [ "$(count_since "$m1" 'note-on [0-9]+')" = 1 ] && keys_ok=$((keys_ok + 1))
        played+="$letter: $(count_since "$m1" 'note-on [0-9]+') notes, "
    done
    note="${played%, }"
}
box_value=2
holder_value_box()   # way round
{
    local m m2 typed editors params
    front
    m=$(lines)
    click $value_box; sleep 0.5
    [ "$(count_since "$m" editor)" = 1 ] || { note="no value editor"; return 1; }
    away_and_back "$1" "$main" || { note="the way did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m2=$(lines)
    # 3 and 2 by turns, each unlike the value the box holds.
    typed=$((5 - box_value))
    xdotool type --delay 60 "$typed"; xdotool key Return; sleep 0.6
    told_since "$m2" param || true
    editors=$(count_since "$m" editor) params=$(count_since "$m2" param)
    keys_of=1
    [ "$editors" = 1 ] && [ "$params" -ge 1 ] && { keys_ok=1; box_value=$typed; }
    note="value editors opened $editors, parameters changed by the typed value $params"
}
holder_search()   # way round
{
    local m key l0 closed loads
    front
    m=$(lines)
    click $plate
    wait_for 10000 browser_shown || { note="no browser"; return 1; }
    sleep 0.3
    # What an earlier round left in the field goes.
    xdotool key ctrl+a BackSpace; sleep 0.3
    away_and_back "$1" "$main" || { note="the way did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m=$(lines)
    xdotool type --delay 50 "ba"; sleep 0.5
    told_since "$m" 'text [1-9][0-9]*' 2 || true
    keys_ok=$(typed_since "$m") keys_of=3
    # Return loads the first match and closes; Escape closes, loading nothing.
    key=Return; [ $(($2 % 2)) = 0 ] && key=Escape
    l0=$(acts load)
    xdotool key "$key"
    wait_for 10000 browser_hidden && closed=yes || closed=no
    sleep 0.3
    loads=$(( $(acts load) - l0 ))
    if [ "$key" = Return ]; then [ "$loads" = 1 ] && [ "$closed" = yes ] && keys_ok=$((keys_ok + 1))
    else [ "$loads" = 0 ] && [ "$closed" = yes ] && keys_ok=$((keys_ok + 1)); fi
    note="letters in the field $(typed_since "$m") of 2, $key: loads $loads, closed $closed"
}
holder_save_name()   # way round
{
    local m d name
    front
    click $save
    d=""
    for _ in $(seq 150); do d="$(dialog_mapped || true)"; [ -n "$d" ] && break; sleep 0.02; done
    [ -n "$d" ] || { note="SAVE... opened no dialog"; return 1; }
    sleep 0.4
    away_and_back "$1" "$d" || { note="the way did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    name="Back $1 $2"
    m=$(lines)
    xdotool type --delay 50 "$name"; sleep 0.3
    told_since "$m" 'text [1-9][0-9]*' "${#name}" || true
    keys_ok=$(typed_since "$m") keys_of=$(( ${#name} + 1 ))
    xdotool key Return
    # On a busy machine the preset may take seconds to be written.
    wait_for 10000 test -f "$folder/$name.kovra" && wait_for 3000 eval '! viewable "$d"' && keys_ok=$((keys_ok + 1))
    note="characters in the field $(typed_since "$m") of ${#name}, saved as typed $([ -f "$folder/$name.kovra" ] && echo yes || echo no)"
}

# Whatever a round left open, counted and closed; the pointer's move also
# lets the framework read the modifiers afresh, so that no round starts with
# another's.
left_open=0 left_open_what=""
round_end()   # label
{
    local what=""
    front
    browser_shown && what+="the browser, "
    [ -n "$(dialog_mapped || true)" ] && what+="the save dialog, "
    [ -n "$(question_shown || true)" ] && what+="the Replace question, "
    [ "$(menus_open)" = 0 ] || what+="a list, "
    editors_open && what+="a value editor, "
    [ -n "$what" ] || return 0
    left_open=$((left_open + 1)) left_open_what+="$1: ${what%, }; "
    echo "$1: left open ${what%, }"
    for _ in 1 2 3 4; do
        local d; d="$(dialog_mapped || question_shown || true)"
        [ -n "$d" ] && xdotool windowactivate --sync "$d" 2>/dev/null
        xdotool key Escape; sleep 0.5
        [ -z "$(dialog_mapped || true)$(question_shown || true)" ] && [ "$(menus_open)" = 0 ] && ! editors_open && browser_hidden && break
        front
    done
    browser_hidden || { click $ground; sleep 0.5; }
}

ways=(alt-tab shift-alt-tab desktop)
declare -A label=([alt-tab]="Alt+Tab" [shift-alt-tab]="Shift+Alt+Tab" [desktop]="Ctrl+Alt+Right, Ctrl+Alt+Left"
    [keyboard]="the on-screen keyboard" [value-box]="a value box" [search]="the browser's search field" [save-name]="the save dialog's name field")
declare -A n_rounds=() n_clean=() n_keys_ok=() n_keys_of=() n_moves=() n_missed=() n_presses=()
unclean=0
for holder in "${holder_list[@]}"; do
    for way in "${ways[@]}"; do
        n=$others; [ "$way" = alt-tab ] && n=$rounds
        p0=$wm_presses
        for r in $(seq "$n"); do
            kill -0 "$app_pid" 2>/dev/null || { echo "the standalone ended" >&2; exit 1; }
            keys_ok=0 keys_of=0 moves=0 note=""
            key="$way,$holder"
            n_rounds[$key]=$(( ${n_rounds[$key]:-0} + 1 ))
            if ! "holder_${holder//-/_}" "$way" "$r"; then
                n_missed[$key]=$(( ${n_missed[$key]:-0} + 1 ))
                echo "${label[$way]}, ${label[$holder]}, round $r: not tried: $note"
            else
                n_keys_ok[$key]=$(( ${n_keys_ok[$key]:-0} + keys_ok ))
                n_keys_of[$key]=$(( ${n_keys_of[$key]:-0} + keys_of ))
                n_moves[$key]=$(( ${n_moves[$key]:-0} + moves ))
                if [ "$keys_ok" = "$keys_of" ] && [ "$moves" = 0 ]; then
                    n_clean[$key]=$(( ${n_clean[$key]:-0} + 1 ))
                else
                    echo "${label[$way]}, ${label[$holder]}, round $r: keys that acted as themselves $keys_ok of $keys_of ($note), focus moves while idle $moves"
                fi
            fi
            round_end "${label[$way]}, ${label[$holder]}, round $r"
        done
        n_presses[$key]=$((wm_presses - p0))
        [ "${n_clean[$key]:-0}" = "$n" ] || unclean=$((unclean + 1))
    done
done

echo "coming back to the standalone, wm openbox, busy loops $busy$([ -n "$cpus" ] && echo " on cores $cpus"): $((SECONDS - started)) s"
for holder in "${holder_list[@]}"; do
    for way in "${ways[@]}"; do
        key="$way,$holder"
            presses="Tab pressed ${n_presses[$key]:-0} times, Alt held"
        [ "$way" = desktop ] && presses="Ctrl+Alt and an arrow pressed ${n_presses[$key]:-0} times"
        echo "  ${label[$holder]}, by ${label[$way]}: clean ${n_clean[$key]:-0} of ${n_rounds[$key]:-0}; keys that acted as themselves ${n_keys_ok[$key]:-0} of ${n_keys_of[$key]:-0}; focus moves while idle ${n_moves[$key]:-0}; not tried ${n_missed[$key]:-0}; $presses"
    done
done
echo "  rounds that left something open: $left_open$([ -z "$left_open_what" ] || echo " (${left_open_what%; })")"
[ "$unclean" -eq 0 ] && [ "$left_open" -eq 0 ]
