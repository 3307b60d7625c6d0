#!/usr/bin/env bash
# Clicks each of the panel's header controls in the standalone, as a musician
# would, then holds Return down for a while and lets it go, under a virtual
# display with a window manager, and counts what the panel did: the app runs
# under gdb, whose printing breakpoints tell every preset loaded or saved,
# every step of the arrows, every browser, list, menu and dialog opened, every
# switch thrown. Run by hand, not by CI.
#
#   tools/panel-key-check.sh [options]
#     --app PATH      the standalone (default: the Release build in build/)
#     --rounds N      rounds over the controls (default 5)
#     --hold MS       how long Return is held (default 1500); the X server
#                     repeats a held key after 660 ms, then every 40 ms
#     --only NAMES    the trials to run, comma-separated (default all):
#                     previous plate next quality perform theme keyboard learn
#                     mappings tab ground browser-save
#     --wm openbox|none   window manager (default openbox)
#     --log FILE      the app's standard error goes there (default: discarded)
#
# A trial counts as clean when the key did at most one thing beyond what the
# click did, loaded no preset (but where the click put the caret in the
# browser's search field, whose Return loads the first match once), left no
# menu open but the one the click opened, nor the browser or the shell's
# settings, and, for the browser's Save, wrote the preset once for the click
# and at most once for the held key (its first press, on the focused Save).
# Needs bash 5, Xvfb, xdotool, x11-utils, imagemagick, gdb and, for
# --wm openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
rounds=5 hold_ms=1500 wm=openbox log=/dev/null
only="previous,plate,next,quality,perform,theme,keyboard,learn,mappings,tab,ground,browser-save"

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --rounds) rounds="$2"; shift 2 ;;
        --hold) hold_ms="$2"; shift 2 ;;
        --only) only="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup()
{
    xdotool keyup Return 2>/dev/null || true
    [ -n "${inferior:-}" ] && kill "$inferior" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -f "$work/acts" ] && cp "$work/acts" /tmp/panel-key-check.acts
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/tools/save-dialog-windows.sh"

# What the panel does, each told on a line of its own as it happens.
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
run
EOF

home="$work/home"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
screen=1920x1200
app_launcher=(stdbuf -oL gdb -q -batch -x "$work/count.gdb" --args)
app_out="$work/acts"
start_standalone
inferior="$(pgrep -P "$(pgrep -P "$app_pid" | head -1)" | head -1 || true)"
[ -n "$inferior" ] || inferior="$(pgrep -f -n "Standalone/Kovra FM-1" || true)"

eval "$(xdotool getwindowgeometry --shell "$main")"
# The panel's top-left corner in the window: the wooden cheek beside it, the
# shell's bar and notice above it.
panel_x=$((X + 44)) panel_y=$((Y + 59))

click() { xdotool mousemove $((panel_x + $1)) $((panel_y + $2)) click 1; }

# Where each control's middle lies on the panel at 100 %.
declare -A at=(
    [previous]="23 28" [plate]="143 28" [next]="263 28" [save]="319 28" [quality]="501 28"
    [perform]="901 28" [theme]="987 28" [keyboard]="1080 28" [learn]="1192 28" [mappings]="1257 28"
    [tab]="214 575" [ground]="366 48"
)
# The browser's card and its Save button.
browser_save="76 464"

acts_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | { grep '^ACT ' || true; } | sed 's/^ACT //' | sort | uniq -c | awk '{printf "%s %s, ", $2, $1}' | sed 's/, $//'; }
count_since() { tail -n +"$(( $1 + 1 ))" "$app_out" | grep -c "^ACT $2\$" || true; }
lines() { wc -l < "$app_out"; }
menus_open() { local n=0 id; for id in $(xdotool search --name '^menu$' 2>/dev/null); do viewable "$id" && n=$((n + 1)); done; echo "$n"; }

# The browser dims the panel: the mean of a part of the panel it covers when open.
shade() { import -window root -crop "200x60+$((panel_x + 700))+$((panel_y + 620))" -colorspace Gray -format '%[fx:int(mean*1000)]' info: 2>/dev/null; }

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

# The shade of the panel with nothing over it, taken at the start.
clear_shade=""

# The shell's own window of device settings, if a key opened it.
settings_shown() { local id; for id in $(xdotool search --name '^Audio/MIDI Settings$' 2>/dev/null); do viewable "$id" && { echo "$id"; return 0; }; done; return 1; }

# Everything a trial left open goes before the next: menus, dialogs, the
# shell's settings, the browser.
close_all()
{
    local i id
    for i in 1 2 3 4; do
        if id="$(settings_shown)"; then xdotool windowactivate "$id" 2>/dev/null; sleep 0.2; xdotool key Escape; sleep 0.5; continue; fi
        [ "$(menus_open)" = 0 ] && [ -z "$(dialog_mapped || true)" ] && ! browser_open && break
        xdotool key Escape; sleep 0.3
    done
}
browser_open() { local now; now="$(shade)"; [ -n "$clear_shade" ] && [ -n "$now" ] && [ $((clear_shade - now)) -gt 40 ]; }

clear_shade="$(shade)"
clean=0 trials=0
declare -A clean_of=() trials_of=()
IFS=, read -r -a chosen <<< "$only"
for round in $(seq "$rounds"); do
    for name in "${chosen[@]}"; do
        close_all
        mark=$(lines)
        ok=1 note=""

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
                xdotool type --delay 30 "Mine"; sleep 0.3
                xdotool key Return; sleep 0.8      # loads "Mine", the first match, and closes
                click ${at[plate]}; sleep 0.8
                mark=$(lines)
                click $browser_save; sleep 0.5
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

        echo "round $round, $name: $note$([ "$ok" = 1 ] && echo "" || echo "  <-- NOT CLEAN")"
        trials=$((trials + 1)); trials_of[$name]=$(( ${trials_of[$name]:-0} + 1 ))
        [ "$ok" = 1 ] && { clean=$((clean + 1)); clean_of[$name]=$(( ${clean_of[$name]:-0} + 1 )); }
        kill -0 "$app_pid" 2>/dev/null || { echo "the standalone ended" >&2; exit 1; }
    done
done

echo "Return held ${hold_ms} ms after a click, wm $wm: clean $clean of $trials"
for name in "${chosen[@]}"; do echo "  $name: clean ${clean_of[$name]:-0} of ${trials_of[$name]:-0}"; done
[ "$clean" -eq "$trials" ]
