#!/usr/bin/env bash
# Opens and answers the plug-in's save dialog again and again inside a real
# host, Ardour 7 (Debian's package), as a musician would, under a virtual
# display with openbox, the transport rolling and the Dummy backend's MIDI
# generators playing every instance. Counts every dialog that did not close as
# asked, every save that did not write the name typed, and tells whether
# Ardour survived, printed an X error, and quit cleanly on Ctrl+Q. Run by hand,
# not by CI.
#
#   tools/ardour-save-dialog-soak.sh [options]
#     --vst3 PATH     the plug-in bundle (default: the Release build in build/)
#     --instances N   tracks, each with the plug-in and its editor open (default 1);
#                     the cycles take the editors in turn
#     --escapes N     SAVE... then Escape, N times (default 100)
#     --saves N       SAVE..., a typed name and Return, N times (default 50);
#                     the escapes and saves alternate while both are left
#     --busy N        keep N busy loops running beside it (default 0)
#     --key-delay MS  xdotool's delay between typed keys (default 50)
#     --wait MS       milliseconds between SAVE... and the first key (default 800)
#     --keep DIR      keep the work folder there (session, home folder, Ardour's
#                     output); by default it is removed
#     --screen WxH    the virtual screen (default 1920x1200)
#
# Needs bash 5, python3, ardour (7.x), Xvfb, openbox, xdotool and x11-utils.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
vst3="$root/build/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
instances=1 escapes=100 saves=50 busy=0 key_delay=50 wait_ms=800 keep="" screen=1920x1200

while [ $# -gt 0 ]; do
    case "$1" in
        --vst3) vst3="$2"; shift 2 ;;
        --instances) instances="$2"; shift 2 ;;
        --escapes) escapes="$2"; shift 2 ;;
        --saves) saves="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --key-delay) key_delay="$2"; shift 2 ;;
        --wait) wait_ms="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --screen) screen="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -d "$vst3" ] || { echo "no VST3 bundle at $vst3" >&2; exit 2; }
ardour_lib=/usr/lib/ardour7
[ -x "$ardour_lib/ardour-vst3-scanner" ] || { echo "Ardour 7 is not installed (apt-get install ardour)" >&2; exit 2; }

if [ -n "$keep" ]; then
    work="$keep"; rm -rf "$work"; mkdir -p "$work"
else
    work="$(mktemp -d)"
fi
pids=()
ardour_pid=""
cleanup()
{
    [ -n "$ardour_pid" ] && kill -9 "$ardour_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    [ -n "$keep" ] || rm -rf "$work"
}
trap cleanup EXIT

# A home folder of its own: the plug-in, Ardour's scan of it, a configuration
# that starts the Dummy backend at once with its MIDI generators, and no
# first-run wizard.
home="$work/home"
export HOME="$home"
mkdir -p "$home/.vst3" "$home/.config/ardour7"
cp -r "$vst3" "$home/.vst3/"
bundle="$home/.vst3/$(basename "$vst3")"
# Ardour takes the scan for stale unless it is newer than the plug-in, to the
# second: the copy gets an older time.
find "$bundle" -exec touch -d '-1 minute' {} +
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -q -f "$bundle"
touch "$home/.config/ardour7/.a7"
cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="stop-at-session-end" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="Midi Event Generators" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# The session: one MIDI track per instance, each with the plug-in.
session="$work/session"
cat > "$work/make-session.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session ("$session", "soak", 48000), "no session")
local plugin = ARDOUR.LuaAPI.new_plugin_info ("Kovra FM-1", ARDOUR.PluginType.VST3)
assert (not plugin:isnil (), "Ardour did not find the plug-in")
for i = 1, $instances do
    Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                            true, plugin, nil, nil, 1, "Synth " .. i, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
EOF
ardour7-lua "$work/make-session.lua" > "$work/make-session.log" 2>&1 \
    || { cat "$work/make-session.log" >&2; exit 2; }

# Every track hears a MIDI generator, and every plug-in's editor opens with the
# session, as a window Ardour restores.
python3 - "$session/soak.ardour" <<'EOF'
import sys, xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
top = tree.getroot()
extra = top.find("Extra")
extra = ET.SubElement(top, "Extra") if extra is None else extra
ui = extra.find("UI")
ui = ET.SubElement(extra, "UI") if ui is None else ui
for n, route in enumerate(r for r in top.iter("Route") if r.get("default-type") == "midi"):
    for port in route.iter("Port"):
        if port.get("type") == "midi" and port.get("name").endswith("/midi_in 1"):
            ET.SubElement(port, "Connection", other="system:midi_capture_dummy_%d" % (n % 4 + 1))
    for p in route.iter("Processor"):
        if p.get("name") == "Kovra FM-1":
            ET.SubElement(ui, "Window", {"name": "P-%s-%s" % (route.get("id"), p.get("id")), "visible": "1",
                                         "x-off": str(40 * n), "y-off": str(30 * n), "x-size": "-1", "y-size": "-1",
                                         "custom-ui": "1"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$number"
openbox > /dev/null 2>&1 &
pids+=($!)
sleep 1

for _ in $(seq "$busy"); do
    ( while :; do :; done ) &
    pids+=($!)
done

log="$work/ardour.log"
/usr/bin/ardour --no-splash --no-announcements "$session/soak.ardour" > "$log" 2>&1 &
ardour_pid=$!
ardour_alive() { kill -0 "$ardour_pid" 2>/dev/null; }

# The editors: Ardour's plug-in windows, and inside each the plug-in's own
# window (the deepest child as wide as the panel).
editors=()
for _ in $(seq 600); do
    mapfile -t editors < <(xdotool search --onlyvisible --name 'Kovra FM-1 \(by Drelvane\)' 2>/dev/null || true)
    [ "${#editors[@]}" -ge "$instances" ] && break
    ardour_alive || break
    sleep 0.2
done
[ "${#editors[@]}" -ge "$instances" ] || { echo "Ardour showed ${#editors[@]} of $instances editors" >&2; tail -20 "$log" >&2; exit 1; }
main="$(xdotool search --onlyvisible --name ' - Ardour$' | head -1)"
sleep 3

# The plug-in's window in an editor: its absolute place.
plugin_origin()
{
    xwininfo -tree -id "$1" | awk '$NF ~ /^\+-?[0-9]+\+-?[0-9]+$/ && $(NF-1) ~ /^[0-9]+x[0-9]+\+/ {
        split($(NF-1), size, "[x+]"); if (size[1] >= 1000) { split($NF, at, "+"); origin = at[2] " " at[3] } }
        END { print origin }'
}

# The transport rolls, the generators play.
xdotool windowactivate --sync "$main" key space 2>/dev/null
sleep 1

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
dialog_mapped()
{
    local id
    for id in $(xdotool search --name '^Save Preset$' 2>/dev/null); do
        viewable "$id" && { echo "$id"; return 0; }
    done
    return 1
}
wait_dialog()   # up to 5 s for the dialog to show
{
    local id
    for _ in $(seq 250); do
        id="$(dialog_mapped || true)"; [ -n "$id" ] && { echo "$id"; return 0; }
        ardour_alive || return 1
        sleep 0.02
    done
    return 1
}
wait_closed()   # up to 3 s for the dialog to go
{
    for _ in $(seq 150); do viewable "$1" || return 0; ardour_alive || return 1; sleep 0.02; done
    return 1
}

folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
words=(Lead pad Bass keys Trial bell Drone string Echo glass Organ wind Pluck brass Sub)
escaped=0 saved=0 kept=0 no_dialog=0 escape_ignored=0 return_ignored=0 wrong=0 cycle=0
left_escapes=$escapes left_saves=$saves

while [ $((left_escapes + left_saves)) -gt 0 ] && ardour_alive; do
    cycle=$((cycle + 1))
    editor="${editors[$(( (cycle - 1) % ${#editors[@]} ))]}"
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    read -r ox oy < <(plugin_origin "$editor")
    [ -n "${ox:-}" ] || { echo "cycle $cycle: no plug-in window in editor $editor"; continue; }
    before="$(ls "$folder" 2>/dev/null | sort || true)"
    xdotool mousemove $((ox + 362)) $((oy + 28)) click 1
    clicked=${EPOCHREALTIME/./}

    if [ "$left_saves" -gt 0 ] && { [ "$left_escapes" -eq 0 ] || [ $((cycle % 2)) -eq 0 ]; }; then
        left_saves=$((left_saves - 1)); saved=$((saved + 1))
        name="${words[$(( saved % ${#words[@]} ))]} $saved"
        dialog="$(wait_dialog || true)"
        rest=$(( wait_ms - (${EPOCHREALTIME/./} - clicked) / 1000 ))
        [ "$rest" -gt 0 ] && sleep "$(printf '%d.%03d' $((rest / 1000)) $((rest % 1000)))"
        ardour_alive || break
        [ -n "$dialog" ] || { no_dialog=$((no_dialog + 1)); echo "cycle $cycle: SAVE... showed no dialog"; continue; }
        xdotool type --delay "$key_delay" "$name"
        xdotool key Return
        if ! wait_closed "$dialog"; then
            ardour_alive || break
            return_ignored=$((return_ignored + 1)); echo "cycle $cycle: Return left the dialog open"
            xdotool key Return; wait_closed "$dialog" || { xdotool key Escape; wait_closed "$dialog" || true; }
        fi
        sleep 0.1
        after="$(ls "$folder" 2>/dev/null | sort || true)"
        added="$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep -v '^$' || true)"
        if [ "$added" = "$name.kovra" ]; then kept=$((kept + 1)); else wrong=$((wrong + 1)); echo "cycle $cycle: typed \"$name\"; new files: ${added:-none}"; fi
    else
        left_escapes=$((left_escapes - 1)); escaped=$((escaped + 1))
        dialog="$(wait_dialog || true)"
        ardour_alive || break
        [ -n "$dialog" ] || { no_dialog=$((no_dialog + 1)); echo "cycle $cycle: SAVE... showed no dialog"; continue; }
        sleep 0.2
        xdotool key Escape
        if ! wait_closed "$dialog"; then
            ardour_alive || break
            escape_ignored=$((escape_ignored + 1)); echo "cycle $cycle: Escape left the dialog open"
            xdotool key Escape; wait_closed "$dialog" || true
        fi
        after="$(ls "$folder" 2>/dev/null | sort || true)"
        [ "$before" = "$after" ] || { wrong=$((wrong + 1)); echo "cycle $cycle: Escape wrote a file"; }
    fi
done

alive_at_end=no quit=""
if ardour_alive; then
    alive_at_end=yes
    xdotool windowactivate --sync "$main" key ctrl+s
    sleep 2
    xdotool windowactivate --sync "$main" key ctrl+q
    for _ in $(seq 600); do ardour_alive || break; sleep 0.1; done
    if ardour_alive; then quit="did not quit within 60 s"; else wait "$ardour_pid" && quit="quit, status 0" || quit="quit, status $?"; fi
else
    wait "$ardour_pid" && quit="had ended, status 0" || quit="had ended, status $?"
fi
ardour_pid=""
x_errors="$(grep -c -E 'X Window System error|BadWindow|BadMatch|BadDrawable|error_code' "$log" || true)"

echo "instances: $instances  cycles: $cycle  (SAVE.../Escape: $escaped, typed saves: $saved)"
echo "  Ardour alive after the cycles: $alive_at_end; Ctrl+Q: $quit"
echo "  X errors in Ardour's output: $x_errors"
echo "  saves written as typed: $kept of $saved; wrong or missing files: $wrong"
echo "  dialogs that never showed: $no_dialog; Escape ignored: $escape_ignored; Return ignored: $return_ignored"
[ "$x_errors" -gt 0 ] && grep -m 3 -E -A2 'X Window System error' "$log" | sed 's/^/  | /'
[ "$alive_at_end" = yes ] && [ "$quit" = "quit, status 0" ] && [ "$x_errors" -eq 0 ] && [ "$kept" -eq "$saved" ] \
    && [ "$wrong" -eq 0 ] && [ "$no_dialog" -eq 0 ]
