#!/usr/bin/env bash
# Opens two or three instances' editors of the VST3 plug-in in Ardour 7.3, with
# notes playing, deletes instances or tracks while the others' editors stay
# open, and reports whether the editors left still repaint, take clicks and
# open the save dialog; then saves the session, reopens it and checks every
# editor again. Run by hand, not by CI: it needs Ardour and a few minutes.
#
#   tools/ardour-editors-check.sh [options]
#     --plugin DIR    the .vst3 bundle (default: the Release build in build-tests/)
#     --instances N   tracks, each with the plug-in and its editor open (default 3)
#     --delete WHAT   what to delete, in order, separated by commas: plugin:K
#                     (the plug-in on track K) or track:K (the whole track),
#                     K from 1 (default plugin:1)
#     --display N     the virtual display's number (default 77)
#     --work DIR      where the home folder, session and screenshots go (default
#                     a new temporary folder, kept and printed at the end)
#     --span S        seconds between the two screenshots compared (default 0.7)
#     --debug         run Ardour under gdb: an X error or a crash writes every
#                     thread's backtrace to ardour.log in the work folder
#
# Everything runs in a home folder of its own under the work folder: Ardour's
# settings (Dummy backend with its MIDI event generators, the engine started
# at once), the plug-in in ~/.vst3, scanned there with Ardour's scanner. The
# session is made with ardour7-lua; each track's input is a different generator
# and monitors its input, and the session opens with every plug-in editor
# shown, side by side on a wide virtual screen above the mixer. The transport
# rolls throughout.
#
# For every editor, at each step: "changed" counts the pixels that differ
# between two screenshots of it --span apart (compare -metric AE); "click"
# says whether a click on its OP ENVS tab changed the page (it clicks back);
# "save" whether SAVE... opened the Save Preset window (closed again with
# Escape, nothing saved). A frozen editor shows 0 changed pixels and no click.
# Ardour's own preset menu is never used (Ardour 7.3 hangs on it). When Ardour
# ends with an X error (BadWindow on X_QueryTree), --debug shows where; the
# framework's focus-out handling can ask about a window that another client has
# just destroyed, a fault of its own that ends a run now and then.
# Needs Ardour 7.3 (ardour, ardour7-lua), Xvfb, openbox, xdotool, ImageMagick
# (import, compare), python3, and gdb for --debug.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
plugin="$root/build-tests/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
instances=3 deletions="plugin:1" display=77 work="" span=0.7 debug=0

while [ $# -gt 0 ]; do
    case "$1" in
        --plugin) plugin="$2"; shift 2 ;;
        --instances) instances="$2"; shift 2 ;;
        --delete) deletions="$2"; shift 2 ;;
        --display) display="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        --span) span="$2"; shift 2 ;;
        --debug) debug=1; shift ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -d "$plugin" ] || { echo "no plug-in bundle at $plugin" >&2; exit 2; }
[ -n "$work" ] || work="$(mktemp -d /tmp/ardour-editors.XXXXXX)"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
home="$work/home" session="$work/session" shots="$work/shots"
rm -rf "$home" "$session" "$shots"
mkdir -p "$home/.config/ardour7" "$home/.vst3" "$shots"
export DISPLAY=":$display"

# Editors side by side in a row, the mixer below them.
editor_w=1400 editor_h=1000
screen_w=$(( editor_w * instances + 20 )) screen_h=$(( editor_h + 780 ))

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

#------------------------------------------------------------------------------
# Ardour's settings: no first-run wizard, the Dummy backend with MIDI event
# generators started at once, plug-in editors of their own.
touch "$home/.config/ardour7/.a7"
cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="discover-plugins-on-start" value="0"/>
    <Option name="use-plugin-own-gui" value="1"/>
    <Option name="only-one-plugin-window" value="0"/>
    <Option name="check-announcements" value="0"/>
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
# Ardour lists a VST3 plug-in once its own scanner has cached it (the cache
# newer than the module) and its scan log calls the scan good.
cp -r --preserve=timestamps "$plugin" "$home/.vst3/"
bundle="$home/.vst3/$(basename "$plugin")"
mkdir -p "$home/.config/ardour7/plugin_metadata"
cat > "$home/.config/ardour7/plugin_metadata/scan_log" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PluginScanLog version="1">
  <PluginScanLogEntry type="VST3" path="$bundle" scan-log="" scan-result="0"/>
</PluginScanLog>
EOF
HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle" \
    > "$work/scan.log" 2>&1 || { cat "$work/scan.log"; exit 1; }

#------------------------------------------------------------------------------
# The session: one MIDI track per instance, the plug-in on each.
cat > "$work/make-session.lua" <<EOF
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
AudioEngine:start(false)
local s = create_session("$session", "editors", 48000)
assert(s, "no session")
local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                                true, ARDOUR.PluginInfo(), nil, nil, $instances, "Kovra", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true)
for t in tracks:iter() do
  local p = ARDOUR.LuaAPI.new_plugin(s, "Kovra FM-1", ARDOUR.PluginType.VST3, "")
  assert(not p:isnil(), "Ardour does not know the plug-in")
  assert(t:add_processor_by_index(p, 0, nil, true) == 0)
  t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
end
s:save_state("", false, false, false, false, false)
close_session()
EOF
(cd "$work" && HOME="$home" ardour7-lua "$work/make-session.lua" > "$work/make-session.log" 2>&1) \
    || { cat "$work/make-session.log"; exit 1; }

# Inputs from the generators (Short Sequence, Cmaj7, Note Sweep, ...), and every
# plug-in editor shown at its place when the session opens.
python3 - "$session/editors.ardour" "$session/instant.xml" "$editor_w" "$editor_h" <<'EOF'
import re, sys
path, instant, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
text = open(path).read()
routes = re.findall(r'<Route [^>]*id="(\d+)" name="Kovra (\d+)"', text)
windows = []
for route_id, number in routes:
    k = int(number)
    text = text.replace('<Port type="midi" name="Kovra %d/midi_in 1"/>' % k,
                        '<Port type="midi" name="Kovra %d/midi_in 1">\n<Connection other="system:midi_capture_dummy_%d"/>\n</Port>' % (k, k))
    start = text.index('<Route version="7002" id="%s"' % route_id)
    processor = re.search(r'<Processor id="(\d+)" name="Kovra FM-1"', text[start:]).group(1)
    windows.append('<Window name="P-%s-%s" visible="1" x-off="%d" y-off="0" x-size="-1" y-size="-1" custom-ui="1"/>'
                   % (route_id, processor, (k - 1) * w))
extra = '<Extra>\n<UI>\n' + '\n'.join(windows) + '\n</UI>\n</Extra>\n'
text = text.replace('</Session>', extra + '</Session>')
open(path, 'w').write(text)
open(instant, 'w').write('<?xml version="1.0" encoding="UTF-8"?>\n<instant>\n  <LastUsedSnapshot name="editors"/>\n'
                         '  <Main x="0" y="%d" w="1348" h="713" current-tab="mixer"/>\n</instant>\n' % (h + 20))
EOF

#------------------------------------------------------------------------------
Xvfb ":$display" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)

ardour_pid=""
start_ardour() {
    if [ "$debug" = 1 ]; then
        # What the ardour launcher sets, then the program itself under gdb, stopping
        # in Xlib's error path before Ardour's handler ends the process.
        (cd "$work" && HOME="$home" GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH=/usr/lib/ardour7 \
            ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 \
            VAMP_PATH=/usr/lib/ardour7/vamp ARDOUR_SELF=ardour \
            exec gdb -batch -ex "set pagination off" -ex "set breakpoint pending on" -ex "handle SIGPIPE SIGUSR1 SIGUSR2 nostop noprint" \
                -ex "break _XError" -ex run -ex "thread apply all bt 30" -ex kill \
                --args /usr/lib/ardour7/ardour-7.3.0~ds0 -n "$session/editors.ardour" >> "$work/ardour.log" 2>&1) &
    else
        (cd "$work" && HOME="$home" exec ardour -n "$session/editors.ardour" >> "$work/ardour.log" 2>&1) &
    fi
    ardour_pid=$!
    pids+=("$ardour_pid")
    # The editors open once the session has loaded. A session made outside the
    # window first says that the engine's device changed: it is acknowledged.
    for _ in $(seq 600); do
        [ "$(editor_ids | wc -l)" -ge "$1" ] && break
        for ask in $(xdotool search --onlyvisible --name '^$' 2>/dev/null || true); do
            xdotool key --window "$ask" Return 2>/dev/null || true
        done
        sleep 0.2
    done
    [ "$(editor_ids | wc -l)" -ge "$1" ] || { echo "the editors did not open; see $work/ardour.log" >&2; exit 1; }
    sleep 3
    main="$(xdotool search --onlyvisible --name ' - Ardour$' | head -1)"
    xdotool windowmove --sync "$main" 0 $(( editor_h + 10 ))
    xdotool windowactivate --sync "$main"
}

editor_ids() { xdotool search --onlyvisible --name '^Kovra [0-9]+: Kovra FM-1' 2>/dev/null || true; }
editor_of() { xdotool search --onlyvisible --name "^Kovra $1: Kovra FM-1" 2>/dev/null | head -1; }

# Pixels changed in the editor's window over the span.
changed() {
    local id="$1" tag="$2"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    local geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
    import -window root -crop "$geometry" +repage "$shots/$tag-a.png"
    sleep "$span"
    import -window root -crop "$geometry" +repage "$shots/$tag-b.png"
    compare -metric AE "$shots/$tag-a.png" "$shots/$tag-b.png" null: 2>&1 || true
}

# Whether a click on the OP ENVS tab changes the page (then back to OPERATORS).
click_works() {
    local id="$1" tag="$2"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    local geometry="${WIDTH}x${HEIGHT}+${X}+${Y}"
    import -window root -crop "$geometry" +repage "$shots/$tag-before-click.png"
    xdotool mousemove --sync $(( X + 256 )) $(( Y + 589 )) click 1
    sleep 1
    import -window root -crop "$geometry" +repage "$shots/$tag-after-click.png"
    xdotool mousemove --sync $(( X + 120 )) $(( Y + 589 )) click 1
    xdotool mousemove $(( X + WIDTH / 2 )) $(( screen_h - 5 ))
    sleep 0.5
    local diff
    diff="$(compare -metric AE -fuzz 5% "$shots/$tag-before-click.png" "$shots/$tag-after-click.png" null: 2>&1 || true)"
    [ "${diff%%.*}" -gt 50000 ] 2>/dev/null && echo yes || echo "no ($diff px)"
}

# Whether SAVE... opens the Save Preset window (closed again with Escape).
save_works() {
    local id="$1"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --sync $(( X + 361 )) $(( Y + 42 )) click 1
    local found=""
    for _ in $(seq 30); do
        found="$(xdotool search --onlyvisible --name '^Save Preset$' 2>/dev/null | head -1 || true)"
        [ -n "$found" ] && break
        sleep 0.1
    done
    if [ -n "$found" ]; then
        # The window system gave the dialog the focus: Escape goes there.
        xdotool key Escape
        for _ in $(seq 30); do
            xdotool search --onlyvisible --name '^Save Preset$' > /dev/null 2>&1 || break
            sleep 0.1
        done
        echo yes
    else
        echo no
    fi
    xdotool mousemove $(( X + WIDTH / 2 )) $(( screen_h - 5 ))
}

alive() {
    kill -0 "$ardour_pid" 2>/dev/null && return
    echo "Ardour has ended; see $work/ardour.log" >&2
    exit 1
}

report() {
    local step="$1"
    alive
    for k in $(seq "$instances"); do
        local id
        id="$(editor_of "$k" || true)"
        if [ -z "$id" ]; then
            printf '%-28s editor %d: closed\n' "$step" "$k"
            continue
        fi
        local pixels click save
        pixels="$(changed "$id" "$step-$k")"
        click="$(click_works "$id" "$step-$k")"
        save="$(save_works "$id")"
        alive
        printf '%-28s editor %d: changed %6s px, click %s, save %s\n' "$step" "$k" "$pixels" "$click" "$save"
    done
}

roll() { xdotool windowactivate --sync "$main"; xdotool key --window "$main" space; sleep 1; }

# Deletes the plug-in on track K (selected in its mixer strip, then Delete), or
# track K (Remove in its name button's menu, confirmed). Offsets are from the
# position xdotool gives for the main window; strips are 110 px apart and close
# up when a track goes.
delete() {
    local what="${1%%:*}" k="${1##*:}" index=0
    for j in $(seq 1 $(( k - 1 ))); do
        [[ " ${deleted_tracks[*]} " == *" $j "* ]] || index=$(( index + 1 ))
    done
    eval "$(xdotool getwindowgeometry --shell "$main")"
    case "$what" in
        plugin)
            xdotool mousemove --sync $(( X + 329 + index * 110 )) $(( Y + 175 )) click 1
            sleep 0.3
            xdotool key Delete
            ;;
        track)
            xdotool mousemove --sync $(( X + 330 + index * 110 )) $(( Y + 119 )) click 3
            sleep 0.5
            xdotool key Up Return
            local ask=""
            for _ in $(seq 30); do
                ask="$(xdotool search --onlyvisible --name '^Remove track$' 2>/dev/null | head -1 || true)"
                [ -n "$ask" ] && break
                sleep 0.1
            done
            [ -n "$ask" ] || { echo "no Remove track question" >&2; exit 1; }
            eval "$(xdotool getwindowgeometry --shell "$ask")"
            xdotool mousemove --sync $(( X + WIDTH - 62 )) $(( Y + 55 )) click 1   # Yes, remove it.
            deleted_tracks+=("$k")
            ;;
        *) echo "cannot delete $1" >&2; exit 2 ;;
    esac
    xdotool mousemove 10 $(( screen_h - 5 ))
    sleep 2
}

deleted_tracks=()
start_ardour "$instances"
roll
report "all open"
IFS=',' read -r -a steps <<< "$deletions"
for step in "${steps[@]}"; do
    delete "$step"
    report "after deleting $step"
done

# Save, quit, reopen: the editors left open come back.
left="$(editor_ids | wc -l)"
xdotool windowactivate --sync "$main"; xdotool key --window "$main" ctrl+s; sleep 2
xdotool key --window "$main" ctrl+q
for _ in $(seq 100); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.2; done
start_ardour "$left"
roll
report "reopened"
echo "screenshots and logs: $work"
