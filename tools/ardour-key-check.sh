#!/usr/bin/env bash
# Tries the plug-in's keyboard handling inside a real host, Ardour 7 (Debian's
# package), as a musician would, with one editor open and the transport
# rolling, under a virtual display with openbox; Ardour runs under gdb, whose
# printing breakpoints in the plug-in and in Ardour count what each key did,
# and inotify counts every preset and every session written. The promise:
# the keyboard reaches only what the musician sees taking it. Run by hand,
# not by CI.
#
#   "host-keys": Ardour's own keys, Space (the transport starts or stops:
#   Ardour is asked to), Ctrl+S (the session file written) and Alt+L (the
#   Locations window shows; it is closed again), pressed with the editor in
#   front: before any click in the panel, then after a click on the panel's
#   empty ground, on a knob (GAIN), and after two clicks on a button
#   (Perform, leaving the panel as it was). All three must act before any
#   click; Space and Ctrl+S after each click too (Alt+L after them is told).
#   Runs first, while nothing has clicked the panel yet.
#   "panel-keys": after a click on the panel's empty ground, on a knob
#   (GAIN) and on a button (Perform, twice), each of Return, the four arrows,
#   Tab, Escape, a letter, keypad Enter and keypad 5 held for a while: none
#   may reach the panel (no parameter changed, no value editor opened, no
#   button pressed, no preset loaded or stepped, no browser, no note); the
#   keys are Ardour's then. Then OP1 RATIO's value box clicked, 2 or 3
#   typed and Return: the box's editor must take them (the value set once); Right
#   held after it closed reaches nothing, and Space starts or stops
#   Ardour's transport again. And with a choice box's list open (the
#   algorithm, OP1's wave), Right and Left held, then Escape: no parameter
#   changed.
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
#   "browser": the preset browser opened by a click on the name plate; typed
#   letters must reach its search field (each typed character counted as the
#   field takes it), a held letter and a held Backspace repeat there; Tab
#   takes the focus to the factory list, where Down and Up move the
#   highlight (Down Down Up Down: from the first row, a group's header, to
#   the preset under it); one Return loads that preset and closes it;
#   opened again, one Escape closes it and loads nothing. Whether it shows is
#   read off the screen: it dims the panel around its card.
#   "after-piano": the on-screen keyboard shown and one of its keys clicked
#   (it then has the keys), then a click on what takes none: a knob (GAIN),
#   the panel's empty ground, a button (Perform, twice), a value box typed
#   into and closed by Return, the browser opened and closed by Escape; each
#   time Space must reach Ardour (the transport asked to start or stop).
#   Then, after the keyboard and a knob, the browser opened: two letters
#   typed must both reach its search field and none of Ardour's actions run.
#   "knob-browser": a knob (GAIN) clicked, which gives Ardour the keys, then
#   the name plate: the browser opens with its search field focused, and two
#   letters typed at once must both reach the field while Ardour acts on none
#   (no action of its own runs, the transport is not asked to move); Escape
#   closes it. One round in three starts in Ardour's mixer instead (a click on
#   its empty ground), straight to the name plate: the window manager then
#   activates the editor's window as the browser opens; and one in three has
#   the window manager activate the editor's window again once the browser
#   shows, as a busy window manager does late, after the click. Run with
#   --busy, as on a busy machine.
#   "coming-back": away from the editor's window to Ardour's main window and
#   back, the pointer resting where it is, no click, with each holder of the
#   keys: the browser's search field (opened by the name plate), a value box
#   (OP1 RATIO's, clicked), the on-screen keyboard (one of its keys clicked)
#   and the save dialog's name field (SAVE... clicked; the dialog's window is
#   the one come back to). Each way in turn: the window manager activating
#   each window, and the musician's Alt+Tab (Alt held, Tab, Alt let go;
#   where it lands on another window, Alt held and Tab twice, then three
#   times). Back there, while nothing is done for two seconds the window
#   system's focus must stay where it is; then every key must act as
#   itself, none of Ardour's actions run: two
#   letters reach the search field, then Return loads the first match once
#   and closes the browser, or (every other round) Escape closes it, loading
#   nothing; a digit and Return set the box's value (one editor opened), and
#   Space reaches Ardour after it; A, S and D each play their note (72, 74,
#   76) once and let it go; a name typed reaches the field and Return saves
#   the preset under that name, closing the dialog. Then, the search field
#   holding the keys, Ardour's own Bypass button above the panel, found by
#   its tooltip, clicked twice (leaving the plug-in as it was): Ardour must
#   disable and enable the plug-in, and hear Space after. Run with --busy, as
#   on a busy machine.
#   "closing": the save dialog opened and closed by Escape, a choice list
#   (the algorithm) opened and closed by Escape, and by a click on an item:
#   each time the editor's window must stay the active one (the window manager
#   must not hand Ardour's main window the focus) and Space must reach Ardour.
#   "piano": the on-screen keyboard shown by the Keyboard button, one of its
#   keys clicked (the click must play its note), then holds of the letters
#   the framework maps to notes (A W S E D F T G Y H U J K O L P ;, a
#   semitone each from note 72, the C an octave above middle C): each must
#   play its note once and let it go; no note may be left sounding. The
#   keyboard is hidden again after. Before every fifth hold the window
#   manager activates the editor's window again, as a busy one does late,
#   after the click: the keyboard must keep the keys.
#
#   tools/ardour-key-check.sh [options]
#     --bundle PATH    the VST3 bundle (default: the Release build in build-tests/)
#     --only NAMES     the checks to run, comma-separated (default all):
#                      host-keys,panel-keys,after-piano,knob-browser,
#                      coming-back,closing,released,arrow,browser,piano
#     --tries N        "host-keys" presses of each key in each state, and
#                      "panel-keys" value box and open list rounds (default 5)
#     --rounds N       "released elsewhere" rounds (default 10)
#     --tab N          more such rounds with Tab pressed before the fresh
#                      Return (default 3; 0 skips them): whether that Return
#                      closed the question, and with Replace; told, not checked
#     --arrow N        "next arrow" rounds (default 5)
#     --hold MS        how long Return is held before the click on the mixer
#                      (default 1000); the X server repeats a held key after
#                      660 ms, then every 40 ms
#     --arrow-hold MS  how long Return is held after the arrow's click (default 1500)
#     --browser N      "browser" rounds (default 5), each: 10 typed letters, a
#                      held letter, a held Backspace, Tab, Down Down Up Down, one Return,
#                      then one Escape
#     --holds N        "piano" holds (default 50)
#     --piano-hold MS  how long each letter is held (default 1000: past the
#                      X server's first repeat)
#     --after-piano N  "after-piano" tries of each click (default 5), and
#                      twice as many browser openings after it
#     --knob-browser N "knob-browser" openings (default 20)
#     --closing N      "closing" rounds of each way (default 5)
#     --coming-back N  "coming-back" round trips with each holder, each way
#                      (default 10), and half as many Bypass rounds
#     --instances N    tracks, each with the plug-in and its editor open
#                      (default 1); the checks play the last editor, the
#                      others stay open beside it
#     --cpus LIST      Ardour runs on these cores alone (as taskset takes them)
#     --busy N         N busy loops beside Ardour, on its cores (default 0)
#     --work DIR       keep the work folder there (session, home folder, Ardour's
#                      and gdb's output); by default a temporary one is removed
#
# After each round of the checks that open something (all but host-keys,
# released, arrow and piano), whatever it left open (the browser, the save
# dialog or its question, a list, a value editor, Ardour's Locations window)
# is counted and closed: the next round starts from a panel with nothing open.
#
# Ends with one line per check, and a non-zero status when one fails: for
# each check run, what it promises (above); then no round left anything open,
# Ardour alive at the end, no X error in its output, and Ctrl+Q ended it with
# status 0.
# Needs what tools/ardour-host.sh needs, gdb, inotify-tools, imagemagick
# (import), and bash 5.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="$root/build-tests/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
rounds=10 tab_rounds=3 arrow_rounds=5 hold_ms=1000 arrow_hold_ms=1500 keep=""
only="host-keys,panel-keys,after-piano,knob-browser,coming-back,closing,released,arrow,browser,piano" tries=5 after_piano=5 knob_browser=20 coming_back=10 closing=5 browser_rounds=5 holds=50 piano_hold_ms=1000 instances=1

while [ $# -gt 0 ]; do
    case "$1" in
        --bundle) bundle="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --tab) tab_rounds="$2"; shift 2 ;;
        --arrow) arrow_rounds="$2"; shift 2 ;;
        --hold) hold_ms="$2"; shift 2 ;;
        --arrow-hold) arrow_hold_ms="$2"; shift 2 ;;
        --only) only="$2"; shift 2 ;;
        --tries) tries="$2"; shift 2 ;;
        --browser) browser_rounds="$2"; shift 2 ;;
        --holds) holds="$2"; shift 2 ;;
        --piano-hold) piano_hold_ms="$2"; shift 2 ;;
        --after-piano) after_piano="$2"; shift 2 ;;
        --knob-browser) knob_browser="$2"; shift 2 ;;
        --closing) closing="$2"; shift 2 ;;
        --coming-back) coming_back="$2"; shift 2 ;;
        --instances) instances="$2"; shift 2 ;;
        --cpus) ardour_cpus="$2"; shift 2 ;;
        --busy) ardour_busy="$2"; shift 2 ;;
        --work) keep="$2"; shift 2 ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -d "$bundle" ] || { echo "no VST3 bundle at $bundle" >&2; exit 2; }
IFS=, read -r -a chosen <<< "$only"
for name in "${chosen[@]}"; do
    case "$name" in host-keys|panel-keys|after-piano|knob-browser|coming-back|closing|released|arrow|browser|piano) ;; *) echo "unknown check $name (see the header of $0)" >&2; exit 2 ;; esac
done
selected() { [[ ",$only," == *",$1,"* ]]; }
source "$root/tools/ardour-host.sh"

if [ -n "$keep" ]; then
    work="$keep"; rm -rf "$work"; mkdir -p "$work"; work="$(cd "$work" && pwd)"
else
    work="$(mktemp -d)"
fi
cleanup() { xdotool keyup Return 2>/dev/null || true; ardour_cleanup; [ -n "$keep" ] || rm -rf "$work"; }
trap cleanup EXIT
started=$SECONDS

# What the plug-in and Ardour do, each told on a line of its own in Ardour's
# output. A character the text field takes is told with its code (0 for
# what Backspace deletes); a note of the keyboard's state with its number.
debug=1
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
dprintf ui::PresetBrowser::open,"ACT browser-open\n"
dprintf juce::TextEditor::insertTextAtCaret,"ACT text %d\n",*(char*)*(long*)$rsi
dprintf juce::TextEditor::deleteBackwards,"ACT text-delete\n"
dprintf juce::ListBox::selectRowInternal,"ACT row-select\n"
dprintf KovraPanel::showPerform,"ACT perform\n"
dprintf juce::MidiKeyboardState::noteOn,"ACT note-on %d\n",$rdx
dprintf juce::MidiKeyboardState::noteOff,"ACT note-off %d\n",$rdx
dprintf juce::AudioProcessorParameter::sendValueChangedMessageToListeners,"ACT param\n"
dprintf juce::Label::showEditor,"ACT editor\n"
dprintf juce::Label::editorAboutToBeHidden,"ACT editor-hidden\n"
dprintf ARDOUR::PluginInsert::enable,"ACT plugin-enable %d\n",$esi & 0xff
dprintf gtk_tooltip_set_markup,"ACT tooltip %s\n",(char*)$rsi
dprintf gtk_action_activate,"ACT host-action\n"
EOF
ardour_transport_gdb >> "$gdb_commands"
log="$work/ardour.log"
# Not anchored at the line's start: the framework's beep (a BEL) may stand before one.
acts() { grep -a -c "ACT $1\$" "$log" || true; }
# The lines told since a mark (a count of the output's lines), and how many of
# them match an extended regular expression.
mark() { wc -l < "$log"; }
since() { tail -n +"$(( $1 + 1 ))" "$log" | grep -a -o -E "ACT .*$" || true; }
count_since() { since "$1" | grep -c -E "^ACT ($2)\$" || true; }
# Polls a command until it holds, for up to `ms`.
wait_for()   # ms command...
{
    local end=$(( ${EPOCHREALTIME/./} / 1000 + $1 )); shift
    until "$@"; do
        [ $(( ${EPOCHREALTIME/./} / 1000 )) -ge "$end" ] && return 1
        sleep 0.05
    done
}
grown_since() { [ "$(count_since "$1" "$2")" -gt 0 ]; }

ardour_prepare_home "$bundle"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
# The display first: the plug-in the session maker loads opens one too, and
# without DISPLAY the framework takes :0, whoever's that is.
ardour_start_display
ardour_make_session
ardour_watch_saves

# Every preset written, one line each: the writer fills a temporary file
# beside it and renames it into place.
inotifywait -m -q -e close_write -e moved_to --format '%e %f' "$folder" > "$work/writes" 2>/dev/null &
pids+=($!)
sleep 0.5
writes() { grep -v '_temp' "$work/writes" | grep -c . || true; }

ardour_start "$instances"
editor="$(editor_of "$instances")"
ardour_roll
read -r ox oy < <(plugin_origin "$editor")
[ -n "${ox:-}" ] || { echo "no plug-in window in the editor" >&2; exit 1; }
# The panel's top-left corner: the wooden cheek lies left of it.
panel_x=$((ox + 44)) panel_y=$oy
click_panel() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1; }
# Where things lie on the panel at 100 %: the middles of the name plate, the
# GAIN knob, the Perform and Keyboard buttons; the header's empty ground below
# the SAVE... button, outside the browser's card; a white key of the
# on-screen keyboard, below its black keys.
plate="143 28" knob="808 28" value_box="51 767" algorithm_box="1135 421" wave_box="58 635" perform="901 28" keyboard_button="1080 28" ground="366 48" white_key="600 950"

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

# Ardour's own keys with the editor in front, in each state of the panel.
host_states=(before ground knob button)
declare -A host_label=([before]="before any click in the panel" [ground]="after a click on the panel's empty ground"
                       [knob]="after a click on a knob (GAIN)" [button]="after two clicks on a button (Perform)")
declare -A host_acted=() host_perform=() host_buttons=()
locations_shown() { window_shown '^Locations$' > /dev/null; }
saved_since() { [ "$(session_saves)" -gt "$1" ]; }
close_locations()
{
    local id
    for _ in 1 2 3; do
        id="$(window_shown '^Locations$' || true)"
        [ -n "$id" ] || return 0
        # Alt+L shows and hides it; pressed in it, it hides it.
        xdotool windowactivate --sync "$id" 2>/dev/null || true
        xdotool key alt+l
        wait_for 2000 eval '! locations_shown' && return 0
    done
    echo "host keys: the Locations window would not close"
}
# The editor brought to the front, nothing of Ardour's over it.
front() { close_locations; xdotool windowactivate --sync "$editor" 2>/dev/null || true; sleep 0.3; }
# The editor in front, then the state's click on the panel.
click_in_state()   # state
{
    front
    case "$1" in
        ground) click_panel $ground ;;
        knob) click_panel $knob ;;
        # Twice, leaving the panel as it was; apart, so as not to make a double-click.
        button) click_panel $perform; sleep 0.7; click_panel $perform ;;
    esac
    sleep 0.5
}
# The transport rolling again, as the later checks expect it.
roll_again()   # what to tell if it does not
{
    if ardour_alive && ! transport_rolling "$log"; then
        ardour_roll
        wait_for 3000 transport_rolling "$log" || echo "$1"
    fi
}
host_try()   # state key
{
    local state="$1" key="$2" m s0 acted=0
    m=$(mark)
    click_in_state "$state"
    host_perform[$state]=$(( ${host_perform[$state]:-0} + $(count_since "$m" perform) ))
    m=$(mark) s0=$(session_saves)
    xdotool key "$key"
    case "$key" in
        space) wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && acted=1 ;;
        ctrl+s) wait_for 3000 saved_since "$s0" && acted=1 ;;
        alt+l) wait_for 2000 locations_shown && acted=1 ;;
    esac
    sleep 0.3
    host_acted[$state,$key]=$(( ${host_acted[$state,$key]:-0} + acted ))
    host_buttons[$state]=$(( ${host_buttons[$state]:-0} + $(count_since "$m" key-on-button) ))
    close_locations
}
host_keys_check()
{
    local state key
    for state in "${host_states[@]}"; do
        for key in space ctrl+s alt+l; do
            for _ in $(seq "$tries"); do ardour_alive && host_try "$state" "$key"; done
        done
        echo "host keys ${host_label[$state]}: Space ${host_acted[$state,space]:-0}, Ctrl+S ${host_acted[$state,ctrl+s]:-0}, Alt+L ${host_acted[$state,alt+l]:-0} of $tries each; keys taken by a panel button ${host_buttons[$state]:-0}$([ "$state" = button ] && echo "; Perform switched ${host_perform[$state]:-0} times")"
    done
    # The other checks run with the transport rolling, as they did before.
    roll_again "host keys: the transport did not roll again"
}

# The panel's keys after clicks on what takes none: what reached the panel.
panel_keys=(Return Right Left Up Down Tab Escape a KP_Enter KP_5)
panel_tries=0 panel_clean=0 panel_faults=""
value_box_tries=0 value_box_typed=0 value_box_after=0 value_box_space=0 list_tries=0 list_params=0
panel_keys_check()
{
    local state key m reached line
    for state in ground knob button; do
        line=""
        for key in "${panel_keys[@]}"; do
            ardour_alive || return 0
            click_in_state "$state"
            m=$(mark)
            xdotool keydown "$key"; sleep 1; xdotool keyup "$key"
            sleep 0.6
            reached="$(since "$m" | { grep -E '^ACT (param|editor|key-on-button|load|step|browser-open|save-dialog|note-on|perform|text)' || true; } \
                | sed 's/^ACT //; s/ .*//' | sort | uniq -c | awk '{ printf "%s %s, ", $2, $1 }')"
            panel_tries=$((panel_tries + 1))
            if [ -z "$reached" ]; then
                panel_clean=$((panel_clean + 1))
            else
                line+="; $key: ${reached%, }"
            fi
            round_end panel-keys
        done
        echo "panel keys ${host_label[$state]}: ${line:-; none reached the panel}" | sed 's/: ; /: /'
        [ -z "$line" ] || panel_faults+="${host_label[$state]}$line. "
    done

    # A value box's editor takes the keys while open, and gives them back.
    local editors params after_params i
    for i in $(seq "$tries"); do
        ardour_alive || return 0
        front
        m=$(mark)
        click_panel $value_box; sleep 0.5
        # 2 and 3 by turns: a value typed again would change nothing.
        xdotool type --delay 60 "$((2 + i % 2))"; xdotool key Return; sleep 0.6
        editors=$(count_since "$m" editor) params=$(count_since "$m" param)
        m=$(mark)
        xdotool keydown Right; sleep 1; xdotool keyup Right; sleep 0.5
        after_params=$(count_since "$m" param)
        m=$(mark)
        xdotool key space
        wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && value_box_space=$((value_box_space + 1))
        sleep 0.3
        value_box_tries=$((value_box_tries + 1))
        [ "$editors" = 1 ] && [ "$params" -ge 1 ] && value_box_typed=$((value_box_typed + 1))
        value_box_after=$((value_box_after + after_params))
        round_end panel-keys
    done

    # An open list changes only by a pick.
    local box
    for box in "$algorithm_box" "$wave_box"; do
        for _ in $(seq "$tries"); do
            ardour_alive || return 0
            front
            click_panel $box; sleep 0.8
            m=$(mark)
            xdotool keydown Right; sleep 1; xdotool keyup Right
            xdotool keydown Left; sleep 1; xdotool keyup Left
            xdotool key Escape; sleep 0.5
            list_tries=$((list_tries + 1))
            list_params=$((list_params + $(count_since "$m" param)))
            round_end panel-keys
        done
    done
    echo "open lists: parameters changed by Right and Left held, then Escape, in $list_tries tries: $list_params"
    echo "value box: its editor opened and set the typed value $value_box_typed of $value_box_tries; parameters changed by Right held after it closed $value_box_after; Space to Ardour after it $value_box_space of $value_box_tries"
    roll_again "panel keys: the transport did not roll again"
}

released_check()
{
    # The existing preset the rounds type.
    open_dialog || { echo "SAVE... opened no dialog" >&2; exit 1; }
    xdotool type --delay 40 "Taken"
    xdotool key Return
    sleep 1
    [ -f "$folder/Taken.kovra" ] || { echo "could not save the first preset" >&2; exit 1; }

    local i tab label question down rest focus_away held_writes focus_back w0 w1 w2 w3 line note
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
}

# The next-preset arrow, then Return held.
arrow_check()
{
    local i l0 l1 l2 s1 s2 k1 k2 d1 d2 focus by_click by_key
    for i in $(seq "$arrow_rounds"); do
        ardour_alive || break
        close_leftovers
        l0=$(acts load)
        click_panel 263 28
        # On a busy machine the preset the click loads may take seconds to come in.
        wait_for 10000 eval '[ "$(acts load)" -gt "$l0" ]' || true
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
}

# The browser dims the whole panel around its card: the mean grey of the
# header's top edge, which no preset, drawer or page changes, is then less
# than with the browser closed.
shade() { import -window root -crop "560x8+$((panel_x + 700))+$((panel_y + 2))" -colorspace Gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null || echo 0; }
browser_shown() { local now; now="$(shade)"; [ $((now * 100)) -lt $((clear_shade * 85)) ]; }
browser_hidden() { ! browser_shown; }
# A click on the dimmed ground outside the card closes it; with the browser
# closed, the same click lands on the header's empty ground.
close_browser() { browser_shown || return 0; click_panel $ground; wait_for 2000 browser_hidden || true; }
# On a busy machine the browser may take seconds to show: while the preset a
# round before loaded is still coming in, say.
open_browser() { close_browser; click_panel $plate; wait_for 10000 browser_shown && sleep 0.3; }
typed_since() { count_since "$1" 'text [1-9][0-9]*'; }
# Waits up to 3 s for `2` characters since mark `1` to be told (gdb tells
# them late on a busy machine).
typed_at_least() { local from="$1" want="$2"; wait_for 3000 eval '[ "$(typed_since "$from")" -ge "$want" ]'; }
# A key tapped on the open browser, then a wait of $2 s for what follows:
# sets the caller's `closed` (whether the browser went) and `loads`. The
# browser goes once the preset it loads is in, which on a busy machine may
# take seconds.
key_on_browser()
{
    local l0; l0=$(acts load)
    xdotool key "$1"
    wait_for 10000 browser_hidden && closed=yes || closed=no
    sleep "$2"
    loads=$(( $(acts load) - l0 ))
}
browser_check()
{
    local r m n key typed held_x held_bs moved closed loads
    clear_shade="$(shade)"
    for r in $(seq "$browser_rounds"); do
        ardour_alive || break
        close_leftovers
        if ! open_browser; then echo "browser round $r: the name plate opened no browser"; browser_setup_failed=$((browser_setup_failed + 1)); continue; fi
        # What an earlier round left in the field goes.
        xdotool key ctrl+a BackSpace; sleep 0.3

        m=$(mark); xdotool type --delay 80 "organ"; sleep 0.5
        typed=$(typed_since "$m")
        m=$(mark); xdotool keydown x; sleep 1.5; xdotool keyup x; sleep 0.4
        held_x=$(typed_since "$m")
        m=$(mark); xdotool keydown BackSpace; sleep 2.5; xdotool keyup BackSpace; sleep 0.4
        held_bs=$(count_since "$m" text-delete)
        m=$(mark); xdotool type --delay 80 "organ"; sleep 0.5
        typed=$((typed + $(typed_since "$m")))
        letters_typed=$((letters_typed + 10)) letters_reached=$((letters_reached + typed))
        [ "$held_x" -ge 2 ] && held_letter_ok=$((held_letter_ok + 1))
        [ "$held_bs" -ge 2 ] && held_backspace_ok=$((held_backspace_ok + 1))

        # The arrows move a list that has the keyboard focus: Tab takes it from
        # the search field to the factory list, which then wears its ring.
        xdotool key Tab; sleep 0.3
        moved=""
        for key in Down Down Up Down; do
            m=$(mark); xdotool key "$key"; sleep 0.4
            n=$(count_since "$m" row-select)
            arrows_pressed=$((arrows_pressed + 1)); [ "$n" -ge 1 ] && arrows_moved=$((arrows_moved + 1))
            moved+="$key $n, "
        done

        key_on_browser Return 0.5
        [ "$loads" = 1 ] && [ "$closed" = yes ] && return_ok=$((return_ok + 1))
        return_loads=$((return_loads + loads))
        [ "$closed" = yes ] || { return_left_open=$((return_left_open + 1)); close_browser; }
        local line="browser round $r: letters typed 10, reached the field $typed; held x: $held_x characters; held Backspace: $held_bs deletions; list highlight moves: ${moved%, }; Return: loads $loads, closed $closed"

        if ! open_browser; then echo "$line; opened again: no browser"; browser_setup_failed=$((browser_setup_failed + 1)); continue; fi
        key_on_browser Escape 0.3
        [ "$loads" = 0 ] && [ "$closed" = yes ] && escape_ok=$((escape_ok + 1))
        escape_loads=$((escape_loads + loads))
        close_browser
        echo "$line; Escape: loads $loads, closed $closed"
        round_end browser
    done
    close_browser
}

# The on-screen keyboard: shown when the plug-in's window is taller than
# halfway between its two heights (978 and 898 at 100 %).
keyboard_shown() { local w h; read -r w h < <(plugin_size "$editor"); [ -n "$h" ] && [ $((h * 1368)) -gt $((938 * w)) ]; }
keyboard_hidden() { ! keyboard_shown; }
piano_letters=(a w s e d f t g y h u j k o l p semicolon)
piano_check()
{
    local m0 m i k note ons offs transport0
    if ! keyboard_shown; then
        click_panel $keyboard_button
        wait_for 3000 keyboard_shown || { echo "piano: the Keyboard button showed no keyboard"; piano_setup_failed=1; return; }
        piano_switched=1
        sleep 0.5
    fi
    m0=$(mark)
    click_panel $white_key
    sleep 0.6
    piano_click_notes="$(since "$m0" | sed -n 's/^ACT note-on //p' | paste -s -d ' ')"
    transport0=$(acts 'transport-\(roll\|stop\)')

    for i in $(seq 0 $((holds - 1))); do
        ardour_alive || break
        k=${piano_letters[i % ${#piano_letters[@]}]}
        # The framework maps the letters a semitone each from the C an octave above middle C.
        note=$((72 + i % ${#piano_letters[@]}))
        [ $((i % 5)) = 4 ] && { xdotool windowactivate --sync "$editor" 2>/dev/null; sleep 0.3; }
        m=$(mark)
        xdotool keydown "$k"; sleep "$(ms_as_s "$piano_hold_ms")"; xdotool keyup "$k"; sleep 0.3
        ons=$(count_since "$m" 'note-on [0-9]+') offs=$(count_since "$m" "note-off $note")
        letter_notes=$((letter_notes + ons))
        [ "$ons" = 1 ] && [ "$(count_since "$m" "note-on $note")" = 1 ] && [ "$offs" = 1 ] && holds_played=$((holds_played + 1))
    done
    sleep 0.5
    # Every note the keyboard's state was told to start and never told to stop.
    stuck="$(since "$m0" | awk '$2 == "note-on" { n[$3]++ } $2 == "note-off" && n[$3] > 0 { n[$3]-- }
        END { for (k in n) if (n[k] > 0) printf "%s%s", (s++ ? " " : ""), k }')"
    piano_transport=$(( $(acts 'transport-\(roll\|stop\)') - transport0 ))

    if [ "${piano_switched:-0}" = 1 ]; then
        click_panel $keyboard_button
        wait_for 3000 keyboard_hidden || echo "piano: the Keyboard button did not hide the keyboard again"
    fi
}

# The on-screen keyboard given the keys by a click on one of its keys, then a
# click on what takes none: Ardour must hear Space again.
after_piano_clicks=(knob ground button value-box browser)
declare -A after_piano_space=()
after_piano_letters=0 after_piano_typed=0 after_piano_actions=0 after_piano_openings=0 after_piano_setup=""
show_keyboard()
{
    keyboard_shown && return 0
    click_panel $keyboard_button
    wait_for 3000 keyboard_shown && sleep 0.5
}
after_piano_check()
{
    local what i m
    show_keyboard || { after_piano_setup="the Keyboard button showed no keyboard"; return; }
    clear_shade="${clear_shade:-$(shade)}"
    for what in "${after_piano_clicks[@]}"; do
        for i in $(seq "$after_piano"); do
            ardour_alive || return 0
            front
            click_panel $white_key; sleep 0.5
            case "$what" in
                knob) click_panel $knob ;;
                ground) click_panel $ground ;;
                button) click_panel $perform; sleep 0.7; click_panel $perform ;;
                value-box) click_panel $value_box; sleep 0.5; xdotool type --delay 60 "$((2 + i % 2))"; xdotool key Return ;;
                browser) open_browser || true; xdotool key Escape; wait_for 3000 browser_hidden || true ;;
            esac
            sleep 0.6
            m=$(mark)
            xdotool key space
            wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && after_piano_space[$what]=$(( ${after_piano_space[$what]:-0} + 1 ))
            sleep 0.3
            round_end after-piano
        done
        echo "after the keyboard, a click on $what: Space reached Ardour ${after_piano_space[$what]:-0} of $after_piano"
    done
    # The browser's field after the keyboard and a knob: its letters, none of Ardour's.
    for i in $(seq $((2 * after_piano))); do
        ardour_alive || return 0
        front
        click_panel $white_key; sleep 0.5
        click_panel $knob; sleep 0.5
        open_browser || { echo "after the keyboard and a knob: the name plate opened no browser"; continue; }
        m=$(mark)
        xdotool type --delay 80 "ba"; sleep 0.6
        typed_at_least "$m" 2 || true
        after_piano_openings=$((after_piano_openings + 1))
        after_piano_letters=$((after_piano_letters + 2))
        after_piano_typed=$((after_piano_typed + $(typed_since "$m")))
        after_piano_actions=$((after_piano_actions + $(count_since "$m" 'host-action|transport-(roll|stop)')))
        xdotool key ctrl+a BackSpace Escape; wait_for 3000 browser_hidden || close_browser
        round_end after-piano
    done
    echo "after the keyboard and a knob, the browser opened $after_piano_openings times: letters in its field $after_piano_typed of $after_piano_letters; Ardour's actions meanwhile $after_piano_actions"
    click_panel $keyboard_button
    wait_for 3000 keyboard_hidden || echo "after-piano: the Keyboard button did not hide the keyboard again"
    roll_again "after-piano: the transport did not roll again"
}

# A knob clicked (the keys go back to Ardour), then the name plate: both typed
# letters in the browser's field, none for Ardour.
declare -A knob_browser_rounds=() knob_browser_clean_by=()
knob_browser_by="" knob_browser_typed=0 knob_browser_letters=0 knob_browser_actions=0 knob_browser_openings=0 knob_browser_clean=0 knob_browser_missed=0
knob_browser_check()
{
    local r m typed acted
    clear_shade="${clear_shade:-$(shade)}"
    front
    for r in $(seq "$knob_browser"); do
        ardour_alive || return 0
        close_browser
        how=("the window manager late" "after a knob" "from the mixer")
        how="${how[$((r % 3))]}"
        if [ "$how" = "from the mixer" ]; then
            xdotool mousemove "$mixer_x" "$mixer_y" click 1; sleep 0.4
        else
            click_panel $knob; sleep 0.4
        fi
        click_panel $plate
        wait_for 3000 browser_shown || { knob_browser_missed=$((knob_browser_missed + 1)); continue; }
        [ "$how" = "the window manager late" ] && xdotool windowactivate --sync "$editor" 2>/dev/null
        knob_browser_rounds[$how]=$(( ${knob_browser_rounds[$how]:-0} + 1 ))
        m=$(mark)
        xdotool type --delay 50 "ba"; sleep 0.6
        typed_at_least "$m" 2 || true
        typed=$(typed_since "$m") acted=$(count_since "$m" 'host-action|transport-(roll|stop)')
        knob_browser_openings=$((knob_browser_openings + 1))
        knob_browser_letters=$((knob_browser_letters + 2)) knob_browser_typed=$((knob_browser_typed + typed))
        knob_browser_actions=$((knob_browser_actions + acted))
        if [ "$typed" = 2 ] && [ "$acted" = 0 ]; then
            knob_browser_clean=$((knob_browser_clean + 1))
            knob_browser_clean_by[$how]=$(( ${knob_browser_clean_by[$how]:-0} + 1 ))
        else
            echo "knob-browser opening $r ($how): letters in the field $typed of 2, Ardour's actions $acted"
        fi
        xdotool key ctrl+a BackSpace Escape; wait_for 3000 browser_hidden || close_browser
        round_end knob-browser
    done
    local h by=""
    for h in "after a knob" "from the mixer" "the window manager late"; do by+="$h ${knob_browser_clean_by[$h]:-0} of ${knob_browser_rounds[$h]:-0}, "; done
    knob_browser_by="${by%, }"
    echo "knob, then the browser: clean $knob_browser_clean of $knob_browser_openings openings ($knob_browser_by); letters in the field $knob_browser_typed of $knob_browser_letters; Ardour's actions $knob_browser_actions; the plate opened no browser $knob_browser_missed times"
    roll_again "knob-browser: the transport did not roll again"
}

# Away to Ardour's main window and back to the window that holds the keys
# (the editor's, or the save dialog's), the pointer resting where it is, no
# click: by the window manager activating each window ("activation"), or by
# the musician's Alt+Tab (see wm_switch_to). False when Alt+Tab never landed
# on one of them.
away_and_back()   # way window
{
    case "$1" in
        activation)
            xdotool windowactivate --sync "$main" 2>/dev/null; sleep 0.4
            xdotool windowactivate --sync "$2" 2>/dev/null ;;
        alt-tab)
            wm_switch_to alt-tab "$main" || return 1
            sleep 0.4
            wm_switch_to alt-tab "$2" || return 1 ;;
    esac
    sleep 0.4
}

# Ardour's Bypass button on the bar above the panel, found by its tooltip:
# the pointer moved along the bar leftwards from the plug-in window's right
# edge, Ardour's tooltip for each place told through gdb. Sets `bypass_dx`,
# the button's middle as a distance from that edge; false when no place
# showed the Bypass's tooltip.
bypass_tip="Click to enable/disable this plugin"
bypass_dx=""
find_bypass()
{
    local w h dx m tip first="" last=""
    read -r w h < <(plugin_size "$editor")
    # Ardour shows the first tooltip after a while, then at once as the pointer moves on.
    xdotool mousemove $((ox + w - 8)) $((oy - 17)); sleep 1.5
    for dx in $(seq 8 4 400); do
        m=$(mark)
        xdotool mousemove $((ox + w - dx)) $((oy - 17)); sleep 0.3
        tip="$(since "$m" | sed -n 's/^ACT tooltip //p' | tail -1)"
        if [ "$tip" = "$bypass_tip" ]; then
            first="${first:-$dx}" last=$dx
        elif [ -n "$first" ] && [ -n "$tip" ]; then
            break
        fi
    done
    rest_pointer
    [ -n "$first" ] || return 1
    bypass_dx=$(( (first + last) / 2 ))
}
click_bypass()
{
    local w h
    read -r w h < <(plugin_size "$editor")
    xdotool mousemove $((ox + w - bypass_dx)) $((oy - 17)) click 1
}

# The pointer on the panel's empty header ground, away from Ardour's bar, and
# what showed under it (Ardour's tooltips over the panel's edge) gone.
rest_pointer() { xdotool mousemove $((panel_x + 366)) $((panel_y + 48)); sleep 0.4; }
# At the end of a check's round: whatever it left open (the browser, the save
# dialog or its question, a list, Ardour's Locations window) is counted in
# `left_open` and closed.
left_open=0 left_open_rounds=0 left_open_what=""
round_end()   # check name
{
    local what=""
    rest_pointer
    browser_shown && what+="the browser, "
    [ -n "$(dialog_mapped || true)" ] && what+="the save dialog, "
    [ -n "$(question_shown || true)" ] && what+="the Replace question, "
    [ "$(menus_open)" = 0 ] || what+="a list, "
    [ "$(acts editor)" -le "$(acts editor-hidden)" ] || what+="a value editor, "
    locations_shown && what+="Ardour's Locations, "
    left_open_rounds=$((left_open_rounds + 1))
    [ -n "$what" ] || return 0
    left_open=$((left_open + 1)) left_open_what+="$1: ${what%, }; "
    echo "$1: a round left open ${what%, }"
    close_leftovers
    for _ in 1 2 3; do [ "$(menus_open)" = 0 ] && [ "$(acts editor)" -le "$(acts editor-hidden)" ] && break; xdotool key Escape; sleep 0.4; done
    close_browser
    close_locations
}
menus_open() { local n=0 id; for id in $(xdotool search --name '^menu$' 2>/dev/null); do viewable "$id" && n=$((n + 1)); done; echo "$n"; }

# One round trip away and back with each holder of the keys; then its keys,
# each of which must act as itself. Each sets `keys_ok` and `keys_of` (the
# keys that acted as themselves, and those pressed), `acted` (Ardour's
# actions meanwhile), `moves` (the focus's moves in two idle seconds after
# coming back) and `note`; false when the holder could not be set up or the
# way did not land.
coming_back_search()   # way round
{
    local m closed loads key
    front
    # On a busy machine the browser may take a while to show.
    open_browser || open_browser || { note="no browser"; return 1; }
    # What an earlier round left in the field goes.
    xdotool key ctrl+a BackSpace; sleep 0.3
    away_and_back "$1" "$editor" || { note="Alt+Tab did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m=$(mark)
    xdotool type --delay 50 "ba"; sleep 0.6
    typed_at_least "$m" 2 || true
    keys_ok=$(typed_since "$m") keys_of=2
    # Return loads the first match and closes; Escape closes, loading nothing.
    key=Return; [ $(($2 % 2)) = 0 ] && key=Escape
    key_on_browser "$key" 0.3
    keys_of=3
    if [ "$key" = Return ]; then [ "$loads" = 1 ] && [ "$closed" = yes ] && keys_ok=$((keys_ok + 1))
    else [ "$loads" = 0 ] && [ "$closed" = yes ] && keys_ok=$((keys_ok + 1)); fi
    acted=$(count_since "$m" 'host-action|transport-(roll|stop)')
    note="letters in the field $(typed_since "$m") of 2, $key: loads $loads, closed $closed"
}
coming_back_value_box()   # way round
{
    local m m2 editors params
    front
    m=$(mark)
    click_panel $value_box; sleep 0.5
    [ "$(count_since "$m" editor)" = 1 ] || { note="no value editor"; return 1; }
    away_and_back "$1" "$editor" || { note="Alt+Tab did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m2=$(mark)
    # 3 and 2 by turns, each unlike the value the box holds.
    local typed=$((5 - box_value))
    xdotool type --delay 60 "$typed"; xdotool key Return; sleep 0.6
    wait_for 3000 grown_since "$m2" param || true
    editors=$(count_since "$m" editor) params=$(count_since "$m2" param)
    acted=$(count_since "$m2" 'host-action|transport-(roll|stop)')
    keys_of=2 keys_ok=0
    [ "$editors" = 1 ] && [ "$params" -ge 1 ] && { keys_ok=1; box_value=$typed; }
    m=$(mark)
    xdotool key space
    wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && keys_ok=$((keys_ok + 1))
    sleep 0.3
    note="value editors opened $editors, parameters changed by the typed value $params"
}
coming_back_keyboard()   # way round
{
    local m letter note_number played=""
    front
    click_panel $white_key; sleep 0.5
    away_and_back "$1" "$editor" || { note="Alt+Tab did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    m=$(mark)
    keys_ok=0 keys_of=0
    for letter in a s d; do
        case "$letter" in a) note_number=72 ;; s) note_number=74 ;; d) note_number=76 ;; esac
        local m1; m1=$(mark)
        xdotool keydown "$letter"; sleep 0.25; xdotool keyup "$letter"; sleep 0.3
        # Told late on a busy machine: each note waited for before the next key.
        wait_for 3000 grown_since "$m1" "note-off $note_number" || true
        keys_of=$((keys_of + 1))
        [ "$(count_since "$m1" "note-on $note_number")" = 1 ] && [ "$(count_since "$m1" "note-off $note_number")" = 1 ] \
            && [ "$(count_since "$m1" 'note-on [0-9]+')" = 1 ] && keys_ok=$((keys_ok + 1))
        played+="$letter: $(count_since "$m1" 'note-on [0-9]+') notes, "
    done
    acted=$(count_since "$m" 'host-action|transport-(roll|stop)')
    note="${played%, }"
}
coming_back_save_name()   # way round
{
    local m d name
    front
    open_dialog || { note="SAVE... opened no dialog"; return 1; }
    d="$(dialog_mapped || true)"
    [ -n "$d" ] || { note="no dialog"; return 1; }
    away_and_back "$1" "$d" || { note="Alt+Tab did not come back"; return 1; }
    moves=$(focus_moves_while_idle)
    name="Back $1 $2"
    m=$(mark)
    xdotool type --delay 50 "$name"; sleep 0.3
    typed_at_least "$m" "${#name}" || true
    keys_ok=$(typed_since "$m") keys_of=$(( ${#name} + 1 ))
    xdotool key Return
    # On a busy machine the preset may take seconds to be written.
    wait_for 10000 test -f "$folder/$name.kovra" && wait_closed "$d" && keys_ok=$((keys_ok + 1))
    acted=$(count_since "$m" 'host-action|transport-(roll|stop)')
    note="characters in the field $(typed_since "$m") of ${#name}, saved as typed $([ -f "$folder/$name.kovra" ] && echo yes || echo no)"
}

coming_back_ways=(activation alt-tab)
coming_back_holders=(search value-box keyboard save-name)
declare -A coming_back_label=([activation]="by activation" [alt-tab]="by Alt+Tab"
    [search]="the browser's search field" [value-box]="a value box" [keyboard]="the on-screen keyboard" [save-name]="the save dialog's name field")
declare -A cb_rounds=() cb_clean=() cb_keys_ok=() cb_keys_of=() cb_acted=() cb_moves=() cb_missed=() cb_presses=()
coming_back_bypass=0 coming_back_bypass_ok=0 coming_back_bypass_space=0
coming_back_check()
{
    local way holder r keys_ok keys_of acted moves note p0 m
    clear_shade="${clear_shade:-$(shade)}"
    for way in "${coming_back_ways[@]}"; do
        for holder in "${coming_back_holders[@]}"; do
            case "$holder" in
                # A value unlike the first the rounds type.
                value-box) front; click_panel $value_box; sleep 0.5; xdotool type --delay 60 2; xdotool key Return; sleep 0.5; box_value=2 ;;
                keyboard) show_keyboard || { echo "coming-back: the Keyboard button showed no keyboard"; continue; } ;;
            esac
            p0=$wm_presses
            for r in $(seq "$coming_back"); do
                ardour_alive || return 0
                keys_ok=0 keys_of=0 acted=0 moves=0 note=""
                cb_rounds[$way,$holder]=$(( ${cb_rounds[$way,$holder]:-0} + 1 ))
                if ! "coming_back_${holder//-/_}" "$way" "$r"; then
                    cb_missed[$way,$holder]=$(( ${cb_missed[$way,$holder]:-0} + 1 ))
                    echo "coming back ${coming_back_label[$way]}, ${coming_back_label[$holder]}, round $r: not tried: $note"
                else
                    cb_keys_ok[$way,$holder]=$(( ${cb_keys_ok[$way,$holder]:-0} + keys_ok ))
                    cb_keys_of[$way,$holder]=$(( ${cb_keys_of[$way,$holder]:-0} + keys_of ))
                    cb_acted[$way,$holder]=$(( ${cb_acted[$way,$holder]:-0} + acted ))
                    cb_moves[$way,$holder]=$(( ${cb_moves[$way,$holder]:-0} + moves ))
                    if [ "$keys_ok" = "$keys_of" ] && [ "$acted" = 0 ] && [ "$moves" = 0 ]; then
                        cb_clean[$way,$holder]=$(( ${cb_clean[$way,$holder]:-0} + 1 ))
                    else
                        echo "coming back ${coming_back_label[$way]}, ${coming_back_label[$holder]}, round $r: keys that acted as themselves $keys_ok of $keys_of ($note), Ardour's actions $acted, focus moves while idle $moves"
                    fi
                fi
                round_end coming-back
            done
            cb_presses[$way,$holder]=$((wm_presses - p0))
            if [ "$holder" = keyboard ] && keyboard_shown; then
                click_panel $keyboard_button
                wait_for 3000 keyboard_hidden || echo "coming-back: the Keyboard button did not hide the keyboard again"
            fi
            echo "coming back ${coming_back_label[$way]}, ${coming_back_label[$holder]}: clean ${cb_clean[$way,$holder]:-0} of ${cb_rounds[$way,$holder]:-0}; keys that acted as themselves ${cb_keys_ok[$way,$holder]:-0} of ${cb_keys_of[$way,$holder]:-0}; Ardour's actions ${cb_acted[$way,$holder]:-0}; focus moves while idle ${cb_moves[$way,$holder]:-0}; not tried ${cb_missed[$way,$holder]:-0}$([ "$way" = alt-tab ] && echo "; Tab pressed ${cb_presses[$way,$holder]} times, Alt held")"
            roll_again "coming-back: the transport did not roll again"
        done
    done

    # The browser's field holding the keys, Ardour's own Bypass clicked twice
    # (apart, not a double-click), leaving the plug-in as it was: Ardour must
    # disable and enable the plug-in, and hear Space after.
    if ! find_bypass; then
        echo "coming-back: no place on Ardour's bar showed the Bypass's tooltip"
    else
        echo "coming-back: Ardour's Bypass found by its tooltip, its middle $bypass_dx px left of the plug-in window's right edge"
        for r in $(seq $(( (coming_back + 1) / 2 ))); do
            ardour_alive || return 0
            front
            open_browser || open_browser || { echo "coming-back Bypass round $r: no browser"; continue; }
            coming_back_bypass=$((coming_back_bypass + 1))
            m=$(mark)
            click_bypass; sleep 0.7; xdotool click 1; sleep 0.5
            [ "$(since "$m" | grep -E '^ACT plugin-enable [01]$' | sed 's/^ACT plugin-enable //' | paste -s -d ' ')" = "0 1" ] \
                && coming_back_bypass_ok=$((coming_back_bypass_ok + 1))
            m=$(mark)
            xdotool key space
            wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && coming_back_bypass_space=$((coming_back_bypass_space + 1))
            front; rest_pointer; close_browser
            round_end coming-back
        done
    fi
    echo "the browser open, Ardour's Bypass clicked twice: the plug-in disabled and enabled again $coming_back_bypass_ok of $coming_back_bypass, Space to Ardour after it $coming_back_bypass_space"
    roll_again "coming-back: the transport did not roll again"
}

# After the save dialog or a list closes, the editor's window is still the
# active one, and Ardour hears Space.
closing_ways=(dialog list-escape list-pick)
declare -A closing_active=() closing_space=() closing_left_to=()
closing_check()
{
    local way i m d
    for way in "${closing_ways[@]}"; do
        for i in $(seq "$closing"); do
            ardour_alive || return 0
            front
            case "$way" in
                dialog) open_dialog || { echo "closing: SAVE... opened no dialog"; continue; }
                        d="$(dialog_mapped || true)"
                        xdotool key Escape; [ -z "$d" ] || wait_closed "$d" || true ;;
                list-escape) click_panel $algorithm_box; sleep 0.8; xdotool key Escape ;;
                # The item a row below the one the list opens at.
                list-pick) click_panel $algorithm_box; sleep 0.8
                           eval "$(xdotool getmouselocation --shell)"; xdotool mousemove "$X" $((Y + 24)) click 1 ;;
            esac
            sleep 1
            if [ "$(active_window)" = "$editor" ]; then
                closing_active[$way]=$(( ${closing_active[$way]:-0} + 1 ))
            else
                closing_left_to[$way]+="$(xdotool getwindowname "$(active_window)" 2>/dev/null || echo "?"); "
            fi
            m=$(mark)
            xdotool key space
            wait_for 2000 grown_since "$m" 'transport-(roll|stop)' && closing_space[$way]=$(( ${closing_space[$way]:-0} + 1 ))
            sleep 0.3
            round_end closing
        done
        echo "closing by $way: the editor's window active after it ${closing_active[$way]:-0} of $closing$([ -n "${closing_left_to[$way]:-}" ] && echo " (else: ${closing_left_to[$way]% })"); Space reached Ardour ${closing_space[$way]:-0} of $closing"
    done
    roll_again "closing: the transport did not roll again"
}

answered=0 answered_second=0 tab_answered=0 tab_replaced=0 raised_by_panel=0 setup_failed=0
arrow_ok=0 click_loads_total=0 key_loads_total=0 key_buttons_total=0
browser_setup_failed=0 letters_typed=0 letters_reached=0 held_letter_ok=0 held_backspace_ok=0
arrows_pressed=0 arrows_moved=0 return_ok=0 return_loads=0 return_left_open=0 escape_ok=0 escape_loads=0
piano_setup_failed=0 piano_click_notes="" letter_notes=0 holds_played=0 stuck="" piano_transport=0
declare -A took=()
run_check()   # name function
{
    local t0=$SECONDS
    selected "$1" || return 0
    ardour_alive || return 0
    "$2"
    took[$1]=$((SECONDS - t0))
}
# The panel's shade with nothing over it.
rest_pointer
clear_shade="$(shade)"
# Ardour's own keys first, while nothing has clicked the panel yet.
run_check host-keys host_keys_check
run_check panel-keys panel_keys_check
run_check after-piano after_piano_check
run_check knob-browser knob_browser_check
run_check coming-back coming_back_check
run_check closing closing_check
run_check released released_check
run_check arrow arrow_check
run_check browser browser_check
run_check piano piano_check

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
all_of() { local want="$1" n; shift; for n in "$@"; do [ "$n" -eq "$want" ] || return 1; done; }
took_s() { [ -z "${took[$1]:-}" ] || echo " (${took[$1]} s)"; }

echo "bundle: $bundle; $((SECONDS - started)) s"
if selected host-keys; then
    check all_of "$tries" "${host_acted[before,space]:-0}" "${host_acted[before,ctrl+s]:-0}" "${host_acted[before,alt+l]:-0}" \
        "host keys ${host_label[before]}: Space ${host_acted[before,space]:-0}, Ctrl+S ${host_acted[before,ctrl+s]:-0}, Alt+L ${host_acted[before,alt+l]:-0} of $tries each$(took_s host-keys)"
    for state in ground knob button; do
        check all_of "$tries" "${host_acted[$state,space]:-0}" "${host_acted[$state,ctrl+s]:-0}" \
            "host keys ${host_label[$state]}: Space ${host_acted[$state,space]:-0}, Ctrl+S ${host_acted[$state,ctrl+s]:-0} of $tries each (Alt+L ${host_acted[$state,alt+l]:-0}, told; keys taken by a panel button ${host_buttons[$state]:-0})"
    done
fi
if selected panel-keys; then
    check [ "$panel_clean" -eq "$panel_tries" ] \
        "panel keys after clicks on the ground, a knob and a button: none reached the panel in $panel_clean of $panel_tries holds$([ -z "$panel_faults" ] || echo " (${panel_faults% })")$(took_s panel-keys)"
    check all_of "$tries" "$value_box_typed" "$value_box_space" \
        "value box: typed value set $value_box_typed of $tries, Space to Ardour after it $value_box_space of $tries (parameters changed by Right after it closed: $value_box_after)"
    check [ "$value_box_after" -eq 0 ] "value box: Right held after its editor closed changed $value_box_after parameters"
    check [ "$list_params" -eq 0 ] "open lists: Right and Left held, then Escape, changed $list_params parameters in $list_tries tries"
fi
if selected after-piano; then
    for what in "${after_piano_clicks[@]}"; do
        check [ "${after_piano_space[$what]:-0}" -eq "$after_piano" ] \
            "after the keyboard, a click on $what: Space reached Ardour ${after_piano_space[$what]:-0} of $after_piano$([ -n "$after_piano_setup" ] && echo "; $after_piano_setup")"
    done
    check both $((after_piano_letters - after_piano_typed)) "$after_piano_actions" \
        "after the keyboard and a knob, the browser: letters in its field $after_piano_typed of $after_piano_letters; Ardour's actions $after_piano_actions$(took_s after-piano)"
fi
if selected knob-browser; then
    check both $((knob_browser - knob_browser_clean)) "$knob_browser_actions" \
        "knob, then the browser$([ "${ardour_busy:-0}" -gt 0 ] && echo " (${ardour_busy} busy loops on cores ${ardour_cpus:-any})"): clean $knob_browser_clean of $knob_browser ($knob_browser_by); letters in the field $knob_browser_typed of $knob_browser_letters; Ardour's actions $knob_browser_actions; no browser $knob_browser_missed$(took_s knob-browser)"
fi
if selected coming-back; then
    for way in "${coming_back_ways[@]}"; do
        for holder in "${coming_back_holders[@]}"; do
            n=${cb_rounds[$way,$holder]:-0}
            check all_of "$coming_back" "$n" "${cb_clean[$way,$holder]:-0}" \
                "coming back to the editor's window ${coming_back_label[$way]}$([ "${ardour_busy:-0}" -gt 0 ] && echo " (${ardour_busy} busy loops on cores ${ardour_cpus:-any})"), ${coming_back_label[$holder]} holding the keys: clean ${cb_clean[$way,$holder]:-0} of $n; keys that acted as themselves ${cb_keys_ok[$way,$holder]:-0} of ${cb_keys_of[$way,$holder]:-0}; Ardour's actions ${cb_acted[$way,$holder]:-0}; focus moves while idle ${cb_moves[$way,$holder]:-0}; not tried ${cb_missed[$way,$holder]:-0}$([ "$way" = alt-tab ] && echo "; Tab pressed ${cb_presses[$way,$holder]:-0} times, Alt held")"
        done
    done
    [ "$coming_back" -gt 0 ] && check all_of $(( (coming_back + 1) / 2 )) "$coming_back_bypass" "$coming_back_bypass_ok" "$coming_back_bypass_space" \
        "the browser open, Ardour's Bypass clicked twice$([ -n "$bypass_dx" ] && echo " (found by its tooltip, right edge − $bypass_dx)" || echo " (no place showed its tooltip)"): the plug-in disabled and enabled again $coming_back_bypass_ok of $coming_back_bypass, Space reached Ardour $coming_back_bypass_space of $coming_back_bypass$(took_s coming-back)"
fi
if selected closing; then
    for way in "${closing_ways[@]}"; do
        check all_of "$closing" "${closing_active[$way]:-0}" "${closing_space[$way]:-0}" \
            "closing by $way: the editor's window stayed active ${closing_active[$way]:-0} of $closing$([ -n "${closing_left_to[$way]:-}" ] && echo " (else: ${closing_left_to[$way]% })"), Space reached Ardour ${closing_space[$way]:-0} of $closing"
    done
fi
if selected released; then
    check both $((rounds - answered)) "$setup_failed" \
        "released elsewhere: the first fresh Return answered the question $answered of $rounds (a second Return answered $answered_second; rounds gone wrong before it, or with writes while held: $setup_failed; questions brought forward by a click on the panel: $raised_by_panel)$(took_s released)"
    [ "$tab_rounds" -gt 0 ] && echo "  info  with Tab first: the first fresh Return closed the question $tab_answered of $tab_rounds, replacing the preset $tab_replaced times"
fi
if selected arrow; then
    check [ "$arrow_ok" -eq "$arrow_rounds" ] \
        "next arrow: clean $arrow_ok of $arrow_rounds; loads by the clicks $click_loads_total, by the held key $key_loads_total; keys taken by a panel button $key_buttons_total$(took_s arrow)"
fi
if selected browser; then
    check both $((letters_typed - letters_reached)) "$browser_setup_failed" \
        "browser typing: typed letters reached the search field $letters_reached of $letters_typed (rounds whose browser did not open: $browser_setup_failed)$(took_s browser)"
    check all_of "$browser_rounds" "$held_letter_ok" "$held_backspace_ok" \
        "browser held keys: a held letter repeated in the field in $held_letter_ok of $browser_rounds rounds, a held Backspace in $held_backspace_ok"
    check [ "$arrows_moved" -eq "$((4 * browser_rounds))" ] \
        "browser arrows: Down/Up moved a list's highlight $arrows_moved of $((4 * browser_rounds))"
    check [ "$return_ok" -eq "$browser_rounds" ] \
        "browser Return: one press loaded once and closed the browser $return_ok of $browser_rounds (loads $return_loads; left open $return_left_open)"
    check [ "$escape_ok" -eq "$browser_rounds" ] \
        "browser Escape: one press closed it, loading nothing, $escape_ok of $browser_rounds (loads $escape_loads)"
fi
if selected piano; then
    check [ -n "$piano_click_notes" ] \
        "piano: the click on a key played note ${piano_click_notes:-none}$([ "$piano_setup_failed" = 1 ] && echo "; no keyboard shown")"
    check both $((holds - holds_played)) "$piano_setup_failed" \
        "piano letters: a held letter played its note once and let it go in $holds_played of $holds holds (notes started by the letters: $letter_notes; transport requests meanwhile: $piano_transport)$(took_s piano)"
    check [ -z "$stuck" ] "piano stuck notes: ${stuck:-none}"
fi
check [ "$left_open" -eq 0 ] "rounds that left something open: $left_open of $left_open_rounds$([ -z "$left_open_what" ] || echo " (${left_open_what%; })")"
check [ "$alive_at_end" = yes ] "Ardour alive at the end: $alive_at_end"
check both "$x_errors" "$stops" "X errors in Ardour's output: $x_errors; stops on a signal or a failing exit: $stops"
check [ "$ardour_status" = 0 ] "Ctrl+Q: ${ardour_ended%%,*}; Ardour's exit status $ardour_status"
[ "$x_errors" -gt 0 ] && grep -a -m 3 -E -A3 'X Error|X Window System error' "$log" | sed 's/^/  | /'
echo "$((checks - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
