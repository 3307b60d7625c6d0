#!/usr/bin/env bash
# Clicks the panel's controls in the standalone, as a musician would, then
# holds keys down for a while and lets them go, under a virtual display with
# or without a window manager, and counts what the panel did: the app runs
# under gdb, whose printing breakpoints tell every preset loaded or saved,
# every step of the arrows, every parameter changed, every note played, every
# browser, list, menu, value editor and dialog opened, every switch thrown.
# The promise tried: a key acts only where the musician can see it will, once
# per press. Run by hand, not by CI.
#
#   tools/panel-key-check.sh [options]
#     --app PATH      the standalone (default: the Release build in build/)
#     --rounds N      rounds over the trials (default 2)
#     --hold MS       how long a key is held (default 1500); the X server
#                     repeats a held key after 660 ms, then every 40 ms
#     --keys KEYS     the keys each trial holds in turn, comma-separated, as
#                     xdotool names them (default
#                     Return,Right,Left,Up,Down,space,Escape,Tab,a,KP_Enter,KP_5)
#     --only NAMES    the trials to run, comma-separated (default all):
#                     Return held after a click on a header control:
#                       previous plate next quality perform theme keyboard
#                       learn mappings tab ground browser-save
#                     each key of --keys after a click or an action that leaves
#                     nothing open:
#                       header-ground mod-pin source-row diagram env-display
#                       wave-display choice-closed fader-readout op1-ratio
#                       browser-close browser-escape browser-outside
#                       browser-return browser-dblclick keyboard-hidden
#                       lfo1-display env1-display voice-ground joystick
#                       op-button scope learn-knob op2-next tab30
#                     the arrows (those of --keys) while a choice box's list is
#                     open, then Escape:
#                       list-algorithm list-wave list-quality list-ratio-mode
#                     the shell's own controls, Return tapped, then each key:
#                       options settings notice
#                     letters of the key mapping after a click on the
#                     on-screen keyboard:
#                       play-keys
#     --wm openbox|none   window manager (default openbox)
#     --busy N        N busy loops beside the app for the whole run (default 0)
#     --log FILE      the app's standard error goes there (default: discarded)
#
# What each trial does: everything left open is closed, the Perform page and
# MIDI Learn are switched off, the OPERATORS drawer and the keyboard shown
# and, when a parameter changed, the Init preset loaded; then the click or
# the action, then a key held and let go: the whole anew for each key of the
# trial, so that no key's doing is counted against the next. A key is clean
# when it changed no parameter (one at most where the action left a value
# editor with its caret open), opened no value editor, loaded and stepped no
# preset, opened no list, menu, browser, save dialog nor the shell's
# settings window and left none open, threw no switch (Perform, MIDI Learn,
# mappings, theme, a preset group), left no note sounding and, with the
# keyboard hidden, played none. Where the action did not leave what the
# trial needs (no list opened, the browser or a menu still open, ...) the
# key is not clean either, so that a trial that can't be driven shows. In
# tab30 the thirty Tabs must have opened no value editor. In the list
# trials the arrows and the Escape after them must not change the box's
# parameter, not even for a while. In play-keys each of 50 holds of a letter must play
# its note once and leave none sounding. A trial is clean when each of its
# keys is.
# The Return trials after a header control count as clean as they always
# did: the key did at most one thing beyond what the click did, loaded no
# preset (but where the click put the caret in the browser's search field,
# whose Return loads the first match once), left no menu open but the one
# the click opened, nor the browser or the shell's settings, and, for the
# browser's Save, wrote the preset once for the click and at most once for
# the held key.
# Prints a line a trial (what the action did, the clean keys, what each other
# key did), then the clean count a trial name and a key, and exits non-zero
# when a trial was not clean. A round of all trials takes some 45 minutes.
# Needs bash 5, Xvfb, xdotool, x11-utils, imagemagick, gdb and, for
# --wm openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
rounds=2 hold_ms=1500 wm=openbox log=/dev/null busy=0
keys="Return,Right,Left,Up,Down,space,Escape,Tab,a,KP_Enter,KP_5"
return_trials="previous,plate,next,quality,perform,theme,keyboard,learn,mappings,tab,ground,browser-save"
section1="header-ground,mod-pin,source-row,diagram,env-display,wave-display,choice-closed,fader-readout,op1-ratio"
section1+=",browser-close,browser-escape,browser-outside,browser-return,browser-dblclick,keyboard-hidden"
section1+=",lfo1-display,env1-display,voice-ground,joystick,op-button,scope,learn-knob,op2-next,tab30"
section2="list-algorithm,list-wave,list-quality,list-ratio-mode"
section5="options,settings,notice"
only="$return_trials,$section1,$section2,$section5,play-keys"

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --hold) hold_ms="$2"; shift 2 ;;
        --keys) keys="$2"; shift 2 ;;
        --only) only="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }
IFS=, read -r -a key_list <<< "$keys"
IFS=, read -r -a chosen <<< "$only"
for name in "${chosen[@]}"; do
    case ",$return_trials,$section1,$section2,$section5,play-keys," in
        *",$name,"*) ;;
        *) echo "no trial $name" >&2; exit 2 ;;
    esac
done

work="$(mktemp -d)"
pids=()
inferior=""
app_exe="$(readlink -f "$app")"

# The app the script started, if it still runs as that: a process id alone
# may have been handed on to another program.
inferior_alive() { [ -n "$inferior" ] && [ "$(readlink -f "/proc/$inferior/exe" 2>/dev/null)" = "$app_exe" ]; }

cleanup()
{
    local k
    for k in Return "${key_list[@]}" a s d f g; do xdotool keyup "$k" 2>/dev/null || true; done
    # gdb stops the app on a TERM and may hold it there: KILL if it stays.
    if inferior_alive; then
        kill "$inferior" 2>/dev/null || true
        for _ in $(seq 20); do inferior_alive || break; sleep 0.1; done
        inferior_alive && kill -KILL "$inferior" 2>/dev/null || true
    fi
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -f "$work/acts" ] && cp "$work/acts" /tmp/panel-key-check.acts
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

source "$root/tools/save-dialog-windows.sh"

# What the panel does, each told on a line of its own as it happens: ACT lines
# for the header's own actions, CNT lines for the counts the newer trials
# read. Without debug information gdb stops at a function's first
# instruction, where the registers still hold the arguments: the parameter
# object (rdi) and its new value (xmm0), a note's number (rdx), a switch's
# flag (esi). Every parameter
# change goes through sendValueChangedMessageToListeners: setValueNotifyingHost,
# which calls it, is inlined where the controls' attachments call it.
cat > "$work/count.gdb" <<'EOF'
set pagination off
set confirm off
set breakpoint pending on
set print thread-events off
set dprintf-style gdb
handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 nostop noprint pass
dprintf dv::presets::Manager::loadPreset,"ACT load\n"
dprintf dv::presets::Manager::savePreset,"ACT save\n"
dprintf PresetCommands::step,"ACT step\n"
dprintf PresetCommands::showSaveDialog,"ACT save-dialog\n"
dprintf ui::PresetBrowser::open,"ACT browser\n"
dprintf ui::PresetBrowser::presetClicked,"ACT browser-load\n"
dprintf ui::PresetBrowser::toggleCategory,"ACT group\n"
dprintf KovraPanel::showPerform,"ACT perform\n"
dprintf MidiMappingsMenu::setLearning,"ACT learn\n"
dprintf MidiMappingsMenu::show,"ACT mappings\n"
dprintf ui::saveTheme,"ACT theme\n"
dprintf juce::ComboBox::showPopup,"ACT list\n"
dprintf juce::Button::keyPressed,"ACT key-on-button\n"
dprintf juce::AudioProcessorParameter::sendValueChangedMessageToListeners,"CNT param %lx %g\n",$rdi,$xmm0.v4_float[0]
dprintf juce::MidiKeyboardState::noteOn,"CNT note-on %d\n",$rdx
dprintf juce::MidiKeyboardState::noteOff,"CNT note-off %d\n",$rdx
dprintf juce::PopupMenu::showWithOptionalCallback,"CNT menu\n"
dprintf juce::StandalonePluginHolder::showAudioSettingsDialog,"CNT settings\n"
dprintf juce::Label::showEditor,"CNT editor\n"
dprintf KovraPanel::showPerform,"CNT perform %d\n",$esi & 0xff
dprintf MidiMappingsMenu::setLearning,"CNT learning %d\n",$esi & 0xff
run
EOF

home="$work/home"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
screen=1920x1200
app_launcher=(stdbuf -oL gdb -q -batch -x "$work/count.gdb" --args)
app_out="$work/acts"
start_standalone

find_inferior || { echo "the standalone is not among the processes started here" >&2; exit 1; }

for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    pids+=($!)
done

# The panel's top-left corner in the window: the wooden cheek beside it, the
# shell's bar and notice above it. The window's height with the keyboard shown.
locate()
{
    eval "$(xdotool getwindowgeometry --shell "$main")"
    panel_x=$((X + 44)) panel_y=$((Y + 59))
}
locate
full_height=$HEIGHT

click() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1; }
double_click() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click --repeat 2 --delay 80 1; }

# Where each control's middle lies on the panel at 100 %; the shell's own
# controls above the panel have negative heights.
declare -A at=(
    [previous]="23 28" [plate]="143 28" [next]="263 28" [save]="319 28" [quality]="501 28"
    [perform]="901 28" [theme]="987 28" [keyboard]="1080 28" [learn]="1192 28" [mappings]="1257 28"
    [tab]="214 575" [ground]="366 48"
    [options]="-6 -44" [notice]="56 -15" [settings]="1292 -15" [notice-ground]="656 -23"
    [mod-pin]="207 325" [source-row]="125 148" [diagram]="1090 500" [algorithm]="1135 421"
    [op1-wave]="78 664" [op1-envelope]="78 865" [op1-wave-box]="58 635" [op1-ratio-mode]="45 694"
    [op1-ratio]="50 739" [op1-fader-readout]="160 873" [op2-ratio]="230 739"
    [operators-tab]="82 576" [lfos-tab]="348 576" [envelopes-tab]="490 576" [voice-tab]="765 576"
    [lfo1-display]="870 715" [env1-display]="250 660" [voice-ground]="200 830"
    [joystick]="975 353" [op-button]="58 620" [scope]="333 320"
    [piano-key]="111 950"
    [browser-close]="611 464" [browser-first-row]="100 136" [browser-outside]="900 300"
)
# The browser's card and its Save button.
browser_save="76 464"

acts_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | { grep '^ACT ' || true; } | sed 's/^ACT //' | sort | uniq -c | awk '{printf "%s %s, ", $2, $1}' | sed 's/, $//'; }
count_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | grep -c "^ACT $2\$" || true; }
# CNT lines of a kind, what follows the name aside.
cnt_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | grep -c "^CNT $2\( \|\$\)" || true; }
# The value of the last CNT line of a kind, or the default.
last_cnt() { local l; l="$(tac "$app_out" | grep -m 1 "^CNT $1 " || true)"; [ -n "$l" ] && echo "${l##* }" || echo "$2"; }
lines() { wc -l < "$app_out"; }
menus_open() { local n=0 id; for id in $(xdotool search --name '^menu$' 2>/dev/null); do viewable "$id" && n=$((n + 1)); done; echo "$n"; }

# Waits until gdb has told all it had to: no new line for 0.3 s (10 s at most).
settle()
{
    local before now
    before=$(lines)
    for _ in $(seq 33); do
        sleep 0.3
        now=$(lines)
        [ "$now" = "$before" ] && return 0
        before=$now
    done
}

# The parameters whose value after line $1 differs from the one they had at
# that line (a preset load tells every value).
net_changed()
{
    awk -v mark="$1" '$1 == "CNT" && $2 == "param" { if (NR <= mark) before[$3] = $4; else after[$3] = $4 }
        END { n = 0; for (p in after) if (!(p in before) || before[p] != after[p]) n++; print n }' "$app_out"
}

# The notes sounding, by number.
notes_on() { awk '/^CNT note-on /{ on[$3] = 1 } /^CNT note-off /{ delete on[$3] } END { for (n in on) print n }' "$app_out" | sort -n | tr '\n' ' '; }
# How many notes sound in the second list of notes_on that did not in the first.
notes_left() { comm -13 <(tr ' ' '\n' <<< "$1" | grep . | sort) <(tr ' ' '\n' <<< "$2" | grep . | sort) | wc -l; }

# The browser dims the panel around its card: the mean of the header's top
# edge, which neither a drawer, the Perform page nor a tooltip changes; a
# theme does.
shade() { import -window root -crop "560x8+$((panel_x + 700))+$((panel_y + 2))" -colorspace Gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null; }

# Whether the shell shows its notice strip ("Audio input is muted...") above
# the panel: its light yellow ground.
notice_shown()
{
    local c
    read -r nx ny <<< "${at[notice-ground]}"
    c="$(import -window root -crop "1x1+$((panel_x + nx))+$((panel_y + ny))" -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null || true)"
    [ "$c" = "250 250 210" ]
}

# A user preset to stand current when the browser's Save is tried.
xdotool mousemove $((panel_x + 319)) $((panel_y + 28)) click 1
for _ in $(seq 250); do [ -n "$(dialog_mapped || true)" ] && break; sleep 0.02; done
sleep 0.4
xdotool type --delay 40 "Mine"
xdotool key Return
sleep 1
[ -f "$folder/Mine.kovra" ] || { echo "could not save a user preset" >&2; exit 1; }

hold()
{
    xdotool keydown Return
    sleep "$(ms_as_s "$hold_ms")"
    xdotool keyup Return
    sleep 0.8
}

# A key held for `hold_ms` (or the milliseconds given), or tapped when its
# name ends in /tap; then what it caused is waited for.
press()
{
    case "$1" in
        */tap) xdotool key "${1%/tap}" ;;
        *) xdotool keydown "$1"; sleep "$(ms_as_s "${2:-$hold_ms}")"; xdotool keyup "$1" ;;
    esac
    sleep 0.3
    settle
}

# The shade of the panel with nothing over it, taken at the start.
clear_shade=""

# The shell's own window of device settings, if one shows.
settings_shown() { local id; for id in $(xdotool search --name '^Audio/MIDI Settings$' 2>/dev/null); do viewable "$id" && { echo "$id"; return 0; }; done; return 1; }

# Everything a trial left open goes before the next: menus, dialogs, the
# shell's settings, the browser. Without a window manager a window can't be
# activated: the pointer over it gives it the keys.
close_all()
{
    local i id
    for i in 1 2 3 4; do
        if id="$(settings_shown)"; then
            xdotool windowactivate "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
            eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/s_/')"
            [ "$wm" = none ] && xdotool mousemove $((s_X + 20)) $((s_Y + 20))
            sleep 0.2; xdotool key Escape; sleep 0.5; continue
        fi
        [ "$(menus_open)" = 0 ] && [ -z "$(dialog_mapped || true)" ] && ! browser_open && break
        xdotool key Escape; sleep 0.3
    done
}
browser_open() { local now; now="$(shade)"; [ -n "$clear_shade" ] && [ -n "$now" ] && [ $((now * 100)) -lt $((clear_shade * 85)) ]; }

# The Init preset, loaded through the browser's search: its Return loads the
# first match.
reset_mark=0
load_init()
{
    click ${at[plate]}; sleep 0.8
    xdotool key ctrl+a; xdotool type --delay 30 "Init"; sleep 0.3
    xdotool key Return; sleep 0.5
    close_all
}

# Whether the Perform page shows and MIDI Learn is on: as gdb saw the panel
# switch them, where it can (a build may have inlined the functions); else as
# the script's own clicks left them.
perform_clicks=0 learn_clicks=0
switched_on()
{
    if grep -q "^CNT $1 " "$app_out"; then
        [ "$(last_cnt "$1" 0)" = 1 ]
    else
        [ $(( $2 % 2 )) = 1 ]
    fi
}
click_perform() { click ${at[perform]}; perform_clicks=$((perform_clicks + 1)); }
click_learn() { click ${at[learn]}; learn_clicks=$((learn_clicks + 1)); }

# Back to the panel as it starts: nothing open, no Perform page, the
# OPERATORS drawer, MIDI Learn off, the keyboard shown and, when a parameter
# changed since the last time, the Init preset.
restore()
{
    close_all
    switched_on learning "$learn_clicks" && { click_learn; sleep 0.4; }
    switched_on perform "$perform_clicks" && { click_perform; sleep 0.4; }
    click ${at[operators-tab]}; sleep 0.3
    locate
    if [ "$HEIGHT" -lt "$full_height" ]; then
        click ${at[keyboard]}; sleep 0.8; locate
    fi
    if [ "$(cnt_since "$reset_mark" param)" -gt 0 ]; then
        load_init
        settle
        reset_mark=$(lines)
    fi
    settle
}

# What the trial's click or action is, before the key: false when it can't be
# done here (the notice strip not shown).
keyboard_hidden=0
action()
{
    keyboard_hidden=0
    case "$1" in
        header-ground) click ${at[ground]} ;;
        mod-pin|source-row|diagram|op1-ratio) click ${at[$1]} ;;
        env-display) click ${at[op1-envelope]} ;;
        wave-display) click ${at[op1-wave]} ;;
        fader-readout) click ${at[op1-fader-readout]} ;;
        choice-closed) click ${at[algorithm]}; sleep 0.6; xdotool key Escape ;;
        browser-close) click ${at[plate]}; sleep 0.8; click ${at[browser-close]} ;;
        browser-escape) click ${at[plate]}; sleep 0.8; xdotool key Escape ;;
        browser-outside) click ${at[plate]}; sleep 0.8; click ${at[browser-outside]} ;;
        browser-return)
            click ${at[plate]}; sleep 0.8
            xdotool key ctrl+a; xdotool type --delay 30 "Init"; sleep 0.3; xdotool key Return ;;
        browser-dblclick)
            click ${at[plate]}; sleep 0.8
            xdotool key ctrl+a BackSpace; sleep 0.4
            double_click ${at[browser-first-row]} ;;
        keyboard-hidden) click ${at[piano-key]}; sleep 0.4; click ${at[keyboard]}; keyboard_hidden=1 ;;
        lfo1-display) click ${at[lfos-tab]}; sleep 0.5; click ${at[lfo1-display]} ;;
        env1-display) click ${at[envelopes-tab]}; sleep 0.5; click ${at[env1-display]} ;;
        voice-ground) click ${at[voice-tab]}; sleep 0.5; click ${at[voice-ground]} ;;
        joystick|op-button|scope) click_perform; sleep 0.6; click ${at[$1]} ;;
        learn-knob) click_learn; sleep 0.4; click ${at[op1-ratio]} ;;
        op2-next)
            read -r kx ky <<< "${at[op2-ratio]}"
            xdotool mousemove $((panel_x + kx)) $((panel_y + ky)) mousedown 1 sleep 0.1 \
                mousemove $((panel_x + kx)) $((panel_y + ky - 6)) sleep 0.1 \
                mousemove $((panel_x + kx)) $((panel_y + ky - 12)) sleep 0.1 mouseup 1
            sleep 0.4; click ${at[next]} ;;
        tab30) click ${at[ground]}; sleep 0.4; for _ in $(seq 30); do xdotool key Tab; sleep 0.1; done ;;
        list-algorithm) click ${at[algorithm]} ;;
        list-wave) click ${at[op1-wave-box]} ;;
        list-quality) click ${at[quality]} ;;
        list-ratio-mode) click ${at[op1-ratio-mode]} ;;
        options) click ${at[options]}; sleep 0.6; xdotool key Escape ;;
        settings)
            notice_shown || return 1
            click ${at[settings]}
            for _ in $(seq 50); do settings_shown > /dev/null && break; sleep 0.1; done
            sleep 0.4; xdotool key Escape ;;
        notice) notice_shown || return 1; click ${at[notice]} ;;
    esac
    sleep 0.6
    settle
    return 0
}
# Whether the action did what the trial needs before its key, told by what
# it left: empty when it did, else what went amiss.
action_missed()
{
    local name="$1" mark="$2" missed=""
    case "$name" in
        choice-closed|list-*|options) [ "$(cnt_since "$mark" menu)" -ge 1 ] || missed+=", no list or menu opened" ;;
        settings) [ "$(cnt_since "$mark" settings)" -ge 1 ] || missed+=", no settings window opened" ;;
        browser-*) [ "$(count_since "$mark" browser)" -ge 1 ] || missed+=", no browser opened" ;;
        keyboard-hidden) locate; [ "$HEIGHT" -lt "$full_height" ] || missed+=", the keyboard still shown" ;;
        joystick|op-button|scope) switched_on perform "$perform_clicks" || missed+=", no Perform page" ;;
        learn-knob) switched_on learning "$learn_clicks" || missed+=", MIDI Learn not on" ;;
        op2-next) [ "$(count_since "$mark" step)" -ge 1 ] || missed+=", no preset stepped" ;;
    esac
    case "$name" in
        browser-return|browser-dblclick) [ "$(count_since "$mark" load)" -ge 1 ] || missed+=", no preset loaded" ;;
    esac
    # What the action opened and should have closed again; a list stays open.
    case "$name" in
        list-*) ;;
        *)
            [ "$(menus_open)" = 0 ] || missed+=", a menu left open"
            ! browser_open || missed+=", the browser left open"
            ! settings_shown > /dev/null || missed+=", the settings window left open" ;;
    esac
    echo "${missed#, }"
}

# The trial's keys: the arrows of --keys for a list (Right and Left when none
# is given); a tap of Return, then every key, for the shell's controls.
trial_keys()
{
    local k
    case ",$section2," in
        *",$1,"*)
            local -a arrows=()
            for k in "${key_list[@]}"; do case "$k" in Right|Left|Up|Down) arrows+=("$k") ;; esac; done
            [ ${#arrows[@]} -gt 0 ] || arrows=(Right Left)
            echo "${arrows[@]}"; return ;;
    esac
    case ",$section5," in *",$1,"*) echo "Return/tap ${key_list[*]}"; return ;; esac
    echo "${key_list[*]}"
}

# One key after the trial's action: sets `fault` (empty when clean) and `seen`.
fault="" seen=""
try_key()
{
    local name="$1" key="$2" mark0 mark1 before after
    restore
    clear_shade="${clear_shade:-$(shade)}"
    before="$(notes_on)"
    mark0=$(lines)
    if ! action "$name"; then fault="" seen="n/a"; return 1; fi
    mark1=$(lines)
    local action_params action_editors action_menus action_settings missed menus_before
    action_params=$(cnt_since "$mark0" param)
    action_editors=$(cnt_since "$mark0" editor)
    action_menus=$(cnt_since "$mark0" menu)
    action_settings=$(cnt_since "$mark0" settings)
    missed="$(action_missed "$name" "$mark0")"
    menus_before=$(menus_open)
    press "$key"
    case ",$section2," in *",$name,"*) xdotool key Escape; sleep 0.3; settle ;; esac

    local params loads steps menus menus_left browsers browser_left dialogs settings editors notes stuck switches on_button
    params=$(cnt_since "$mark1" param)
    loads=$(count_since "$mark1" load)
    steps=$(count_since "$mark1" step)
    menus=$(cnt_since "$mark1" menu)
    menus_left=$(menus_open)
    browsers=$(count_since "$mark1" browser)
    browser_left=$(browser_open && echo yes || echo no)
    dialogs=$(( $(count_since "$mark1" save-dialog) + $([ -n "$(dialog_mapped || true)" ] && echo 1 || echo 0) ))
    settings=$(( $(cnt_since "$mark1" settings) + $(settings_shown > /dev/null && echo 1 || echo 0) ))
    editors=$(cnt_since "$mark1" editor)
    notes=$(cnt_since "$mark1" note-on)
    after="$(notes_on)"
    stuck=$(notes_left "$before" "$after")
    switches=$(( $(count_since "$mark1" perform) + $(count_since "$mark1" learn) + $(count_since "$mark1" mappings) \
                 + $(count_since "$mark1" theme) + $(count_since "$mark1" group) ))
    on_button=$(count_since "$mark1" key-on-button)

    fault=""
    [ -z "$missed" ] || fault+=", the action missed: $missed"
    # Tab from the panel's ground must walk nowhere the musician can't see.
    [ "$name" != tab30 ] || [ "$action_editors" = 0 ] || fault+=", the Tabs opened $action_editors value editors"
    # A value editor the action or the key opened takes typing and may set
    # its value once.
    local allowed=0
    [ $((action_editors + editors)) -gt 0 ] && allowed=1
    if [ "$params" -gt "$allowed" ]; then
        fault+=", params $params"
        # Whether the Escape after a list's arrows put them back.
        case ",$section2," in *",$name,"*) fault+=" (still changed after the Escape: $(net_changed "$mark1"))" ;; esac
    fi
    [ "$loads" = 0 ] || fault+=", loads $loads"
    [ "$steps" = 0 ] || fault+=", preset steps $steps"
    [ "$editors" = 0 ] || fault+=", value editors $editors"
    [ "$menus" = 0 ] || fault+=", menus/lists $menus"
    [ "$menus_left" -le "$menus_before" ] || fault+=", menus open $menus_left"
    [ "$browsers" = 0 ] && [ "$browser_left" = no ] || fault+=", browser opened $browsers (open: $browser_left)"
    [ "$dialogs" = 0 ] || fault+=", save dialogs $dialogs"
    [ "$settings" = 0 ] || fault+=", Audio/MIDI Settings $settings"
    [ "$switches" = 0 ] || fault+=", switches $switches"
    [ "$stuck" = 0 ] || fault+=", notes left on $stuck"
    [ "$keyboard_hidden" = 0 ] || [ "$notes" = 0 ] || fault+=", notes with the keyboard hidden $notes"
    fault="${fault#, }"
    seen="action: params $action_params, menus $action_menus, editors $action_editors, settings windows $action_settings"
    [ "$notes" = 0 ] || seen+="; key: notes $notes"
    [ "$on_button" = 0 ] || seen+="; key: reached a button $on_button"
    return 0
}

# play-keys: a key of the on-screen keyboard clicked, then letters of the key
# mapping held, long (with the X server's repeats) and short by turns.
play_keys()
{
    local letters=(a s d f g) holds=50 i mark before after notes stuck
    restore
    before="$(notes_on)"
    click ${at[piano-key]}; sleep 0.5; settle
    mark=$(lines)
    for i in $(seq 0 $((holds - 1))); do
        local letter="${letters[$((i % ${#letters[@]}))]}"
        xdotool keydown "$letter"
        if [ $((i % 2)) = 0 ]; then sleep "$(ms_as_s "$hold_ms")"; else sleep 0.15; fi
        xdotool keyup "$letter"; sleep 0.15
    done
    sleep 0.3; settle
    notes=$(cnt_since "$mark" note-on)
    after="$(notes_on)"
    stuck=$(notes_left "$before" "$after")
    fault=""
    [ "$notes" = "$holds" ] || fault+=", notes played $notes for $holds presses"
    [ "$stuck" = 0 ] || fault+=", notes left on $stuck ($after)"
    fault="${fault#, }"
    seen="notes played $notes for $holds presses, left on $stuck"
}

# The Return trials after a header control: set `ok` and `note`.
return_trial()
{
    local name="$1" mark mark2 after_click saves by_click clicked browser_opened by_key key_acts loads menus settings
    local browser_left allowed_loads menus_by_key menus_by_click menus_allowed
    restore
    mark=$(lines)
    case "$name" in
        ground)
            # The next arrow, then the header's empty ground, then a fresh Return.
            click ${at[next]}; sleep 0.5
            mark=$(lines)
            click ${at[ground]}; sleep 0.5
            xdotool key Return; sleep 0.8
            loads=$(count_since "$mark" load)
            [ "$loads" = 0 ] || ok=0
            note="loads by the key $loads" ;;
        browser-save)
            # The browser open on the user preset, its Save clicked, then Return held.
            click ${at[plate]}; sleep 0.8
            xdotool key ctrl+a; xdotool type --delay 30 "Mine"; sleep 0.3
            xdotool key Return; sleep 0.8      # loads "Mine", the first match, and closes
            click ${at[plate]}; sleep 0.8
            mark=$(lines)
            # The write may come late on a busy machine: waited for, so that
            # it is not counted against the key.
            click $browser_save; sleep 0.5; settle
            after_click=$(count_since "$mark" save)
            mark2=$(lines)
            hold
            saves=$(count_since "$mark2" save)
            [ "$after_click" = 1 ] && [ "$saves" -le 1 ] || ok=0
            note="writes by the click $after_click, by the held key $saves"
            xdotool key Escape; sleep 0.4
            # Back to an empty search for the next round.
            click ${at[plate]}; sleep 0.6; xdotool key ctrl+a BackSpace; sleep 0.2; xdotool key Escape; sleep 0.4 ;;
        *)
            click ${at[$name]}; sleep 0.6
            case "$name" in
                perform) perform_clicks=$((perform_clicks + 1)) ;;
                learn) learn_clicks=$((learn_clicks + 1)) ;;
            esac
            by_click=$(lines)
            clicked="$(acts_since "$mark")"
            browser_opened=$(count_since "$mark" browser)
            # A theme changes the shade: the panel as the click left it, when that was clear.
            [ "$browser_opened" = 0 ] && [ "$(menus_open)" = 0 ] && clear_shade="$(shade)"
            hold
            by_key="$(acts_since "$by_click")"
            key_acts=$(tail -n +"$(( by_click + 1 ))" "$app_out" | grep -c '^ACT ' || true)
            loads=$(count_since "$by_click" load)
            menus=$(menus_open)
            settings=$(settings_shown > /dev/null && echo yes || echo no)
            browser_left=$(browser_open && echo yes || echo no)
            # The caret in the search field: its Return loads the first match, once.
            allowed_loads=$([ "$browser_opened" -ge 1 ] && echo 1 || echo 0)
            # A menu the click opened may stay open if the key opened none.
            menus_by_key=$(( $(count_since "$by_click" list) + $(count_since "$by_click" mappings) ))
            menus_by_click=$(( $(count_since "$mark" list) + $(count_since "$mark" mappings) - menus_by_key ))
            menus_allowed=$([ "$menus_by_key" = 0 ] && [ "$menus_by_click" -ge 1 ] && echo 1 || echo 0)
            [ "$loads" -le "$allowed_loads" ] && [ "$menus" -le "$menus_allowed" ] && [ "$browser_left" = no ] && [ "$settings" = no ] || ok=0
            # One action at most, and a browser load goes with its preset load.
            [ "$((key_acts - loads))" -le 1 ] || ok=0
            note="the click: ${clicked:-nothing}; the held key: ${by_key:-nothing}; menus open $menus, browser open $browser_left, shell's settings open $settings" ;;
    esac
}

clean=0 trials=0
declare -A clean_of=() trials_of=() key_clean=() key_trials=()
key_order=()
# A key's outcome in a trial, for the count by key.
count_key()
{
    [[ " ${key_order[*]} " == *" $1 "* ]] || key_order+=("$1")
    key_trials[$1]=$(( ${key_trials[$1]:-0} + 1 ))
    [ "$2" = 1 ] && key_clean[$1]=$(( ${key_clean[$1]:-0} + 1 ))
    return 0
}

# Each key of a trial after its action, the action done anew for each: sets
# `ok` and `note`; false when the trial can't be tried here.
keys_trial()
{
    local name="$1" key clean_keys="" faults="" actions=""
    for key in $(trial_keys "$name"); do
        try_key "$name" "$key" || return 1
        if [ -z "$fault" ]; then
            clean_keys+=" $key"; count_key "$key" 1
        else
            faults+="; $key: $fault"; count_key "$key" 0; ok=0
        fi
        # What the action did, as the first key saw it; and what else the keys saw.
        [ -n "$actions" ] || actions="${seen%%;*}"
        [[ "$seen" != *";"* ]] || faults+="; $key (${seen#*; })"
        kill -0 "$app_pid" 2>/dev/null || break
    done
    note="${actions}; clean:${clean_keys:- none}${faults}"
}

clear_shade="$(shade)"
for round in $(seq "$rounds"); do
    for name in "${chosen[@]}"; do
        ok=1 note=""
        if [[ ",$return_trials," == *",$name,"* ]]; then
            return_trial "$name"
            count_key Return "$ok"
        elif [ "$name" = play-keys ]; then
            play_keys
            [ -z "$fault" ] || ok=0
            note="$seen"
            count_key letters "$ok"
        elif ! keys_trial "$name"; then
            echo "round $round, $name: not tried, the shell shows no notice strip in this setup"
            continue
        fi

        echo "round $round, $name: $note$([ "$ok" = 1 ] && echo "" || echo "  <-- NOT CLEAN")"
        trials=$((trials + 1)); trials_of[$name]=$(( ${trials_of[$name]:-0} + 1 ))
        [ "$ok" = 1 ] && { clean=$((clean + 1)); clean_of[$name]=$(( ${clean_of[$name]:-0} + 1 )); }
        kill -0 "$app_pid" 2>/dev/null || { echo "the standalone ended" >&2; exit 1; }
    done
done

echo "keys held ${hold_ms} ms after a click, wm $wm, busy loops $busy: clean $clean of $trials"
for name in "${chosen[@]}"; do echo "  $name: clean ${clean_of[$name]:-0} of ${trials_of[$name]:-0}"; done
echo "by key (the Return trials under Return, play-keys under letters):"
for key in "${key_order[@]}"; do echo "  $key: clean ${key_clean[$key]:-0} of ${key_trials[$key]:-0}"; done
[ "$clean" -eq "$trials" ]
