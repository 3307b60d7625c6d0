# Sourced by the scripts that try the VST3 plug-in in Ardour 7 (Debian's
# package) as a musician would: a home folder of their own with the plug-in in
# ~/.vst3, a session with the plug-in on one or more MIDI tracks fed by the
# Dummy backend's MIDI generators, every editor open side by side, the
# transport rolling, under a virtual display with openbox.
#
# The caller sets `work` (a folder of its own) and `instances`, and may set
# `debug=1` to run Ardour under gdb (an X error or a crash then writes every
# thread's backtrace to ardour.log); with it, `gdb_commands` may name a file of
# gdb commands of the caller's own (printing breakpoints in the plug-in, say),
# given to gdb before Ardour starts, their output in ardour.log as it happens.
# It gets `home`, `session`, `DISPLAY`,
# `ardour_pid`, `main` (Ardour's main window), `screen_h`, and the functions
# below. Everything it starts goes in `pids`; `ardour_cleanup` ends it all.
# With `ardour_cpus` set (a list as taskset takes it), Ardour runs on those
# cores alone, and `ardour_busy` busy loops (default 0) run on the same cores,
# as on a musician's machine busy rendering or compiling beside the host.
# Needs Ardour 7 (ardour, ardour7-lua), python3, Xvfb, openbox, xdotool and
# x11-utils, and gdb for debug=1.

ardour_lib=/usr/lib/ardour7
editor_w=1400 editor_h=1000
pids=() ardour_pid="" main="" debug="${debug:-0}"

ardour_cleanup()
{
    [ -n "$ardour_pid" ] && kill -9 "$ardour_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# The home folder: Ardour's settings (no first-run wizard, the Dummy backend
# with its MIDI event generators started at once, plug-in editors of their
# own), and the plug-in in ~/.vst3, scanned by Ardour's scanner. Ardour lists
# a VST3 plug-in once its scan is cached, the cache newer than the module, and
# its scan log calls the scan good.
ardour_prepare_home()   # bundle
{
    [ -x "$ardour_lib/ardour-vst3-scanner" ] || { echo "Ardour 7 is not installed (apt-get install ardour)" >&2; exit 2; }
    home="$work/home"
    rm -rf "$home"
    mkdir -p "$home/.config/ardour7/plugin_metadata" "$home/.vst3"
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
    cp -r --preserve=timestamps "$1" "$home/.vst3/"
    local bundle="$home/.vst3/$(basename "$1")"
    cat > "$home/.config/ardour7/plugin_metadata/scan_log" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PluginScanLog version="1">
  <PluginScanLogEntry type="VST3" path="$bundle" scan-log="" scan-result="0"/>
</PluginScanLog>
EOF
    HOME="$home" LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst3-scanner" -f "$bundle" \
        > "$work/scan.log" 2>&1 || { cat "$work/scan.log" >&2; exit 1; }
}

# The session: one MIDI track "Kovra K" per instance with the plug-in on it,
# monitoring its input, a MIDI generator of its own. Every editor shows when
# the session opens, side by side; Ardour's main window opens below them, on
# its mixer.
ardour_make_session()
{
    session="$work/session"
    rm -rf "$session"
    cat > "$work/make-session.lua" <<EOF
ARDOUR.config():set_hide_dummy_backend(false)
assert(AudioEngine:set_backend("None (Dummy)", "", ""))
AudioEngine:start(false)
local s = create_session("$session", "kovra", 48000)
assert(s, "no session")
for k = 1, $instances do
  -- One at a time: a single track made alone would be named without its number.
  local tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                                  true, ARDOUR.PluginInfo(), nil, nil, 1, "Kovra " .. k, ARDOUR.PresentationInfo.max_order,
                                  ARDOUR.TrackMode.Normal, true)
  for t in tracks:iter() do
    local p = ARDOUR.LuaAPI.new_plugin(s, "Kovra FM-1", ARDOUR.PluginType.VST3, "")
    assert(not p:isnil(), "Ardour does not know the plug-in")
    assert(t:add_processor_by_index(p, 0, nil, true) == 0)
    t:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  end
end
s:save_state("", false, false, false, false, false)
close_session()
EOF
    (cd "$work" && HOME="$home" ardour7-lua "$work/make-session.lua" > "$work/make-session.log" 2>&1) \
        || { cat "$work/make-session.log" >&2; exit 1; }

    python3 - "$session/kovra.ardour" "$session/instant.xml" "$editor_w" "$editor_h" <<'EOF'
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
open(instant, 'w').write('<?xml version="1.0" encoding="UTF-8"?>\n<instant>\n  <LastUsedSnapshot name="kovra"/>\n'
                         '  <Main x="0" y="%d" w="1348" h="713" current-tab="mixer"/>\n</instant>\n' % (h + 20))
EOF
}

# A virtual display of its own (Xvfb picks a free number, so runs can go side
# by side), wide enough for the editors in a row and the mixer below, with openbox.
ardour_start_display()
{
    local screen_w=$(( editor_w * instances + 20 ))
    screen_h=$(( editor_h + 780 ))
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 "${screen_w}x${screen_h}x24" -nolisten tcp > "$work/xvfb.log" 2>&1 &
    pids+=($!)
    local number
    read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 2; }
    export DISPLAY=":$number"
    openbox > "$work/openbox.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
}

ardour_alive() { [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null; }
editor_ids() { xdotool search --onlyvisible --name '^Kovra [0-9]+: Kovra FM-1' 2>/dev/null || true; }
editor_of() { xdotool search --onlyvisible --name "^Kovra $1: Kovra FM-1" 2>/dev/null | head -1; }

# Starts Ardour on the session and waits until `1` editors show. A session made
# outside the window first says that the engine's device changed: that is
# acknowledged.
ardour_start()   # editors
{
    local log="$work/ardour.log" pin=() k
    [ -n "${ardour_cpus:-}" ] && pin=(taskset -c "$ardour_cpus")
    for k in $(seq "${ardour_busy:-0}"); do
        ${pin[@]+"${pin[@]}"} sh -c 'while :; do :; done' &
        pids+=($!)
    done
    if [ "$debug" = 1 ]; then
        # What the ardour launcher sets, then the program itself under gdb, stopping
        # where Ardour's X error handler (or anything else) ends the process with
        # a failure; errors the plug-in keeps on its own connection do not stop it.
        # gdb then ends with Ardour's own exit status, 1 when it was stopped.
        (cd "$work" && HOME="$home" GTK_PATH=/etc/ardour7:$ardour_lib LD_LIBRARY_PATH=$ardour_lib \
            ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=$ardour_lib \
            VAMP_PATH=$ardour_lib/vamp ARDOUR_SELF=ardour \
            exec ${pin[@]+"${pin[@]}"} gdb -batch -ex "set pagination off" -ex "set breakpoint pending on" -ex "handle SIGPIPE SIGUSR1 SIGUSR2 nostop noprint" \
                -ex 'break -qualified exit if $rdi != 0' ${gdb_commands:+-x "$gdb_commands"} \
                -ex run -ex "thread apply all bt 30" -ex 'quit $_isvoid($_exitcode) ? 1 : $_exitcode' \
                --args "$ardour_lib/ardour-7.3.0~ds0" -n "$session/kovra.ardour" >> "$log" 2>&1) &
    else
        (cd "$work" && HOME="$home" exec ${pin[@]+"${pin[@]}"} ardour -n "$session/kovra.ardour" >> "$log" 2>&1) &
    fi
    ardour_pid=$!
    local tries=600    # 2 minutes; under gdb, 10
    [ "$debug" = 1 ] && tries=3000
    for _ in $(seq "$tries"); do
        [ "$(editor_ids | wc -l)" -ge "$1" ] && break
        ardour_alive || break
        for ask in $(xdotool search --onlyvisible --name '^$' 2>/dev/null || true); do
            xdotool key --window "$ask" Return 2>/dev/null || true
        done
        sleep 0.2
    done
    [ "$(editor_ids | wc -l)" -ge "$1" ] || { echo "the editors did not open; see $log" >&2; exit 1; }
    sleep 3
    main="$(xdotool search --onlyvisible --name ' - Ardour$' | head -1)"
    xdotool windowmove --sync "$main" 0 $(( editor_h + 10 ))
    xdotool windowactivate --sync "$main" 2>/dev/null || true
}

# Starts the transport.
ardour_roll() { xdotool windowactivate --sync "$main" 2>/dev/null || true; xdotool key --window "$main" space; sleep 1; }

# Saves the session and quits with Ctrl+Q; `ardour_ended` tells how it went.
ardour_quit()
{
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key --window "$main" ctrl+s
    sleep 2
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    xdotool key --window "$main" ctrl+q
    for _ in $(seq 600); do ardour_alive || break; sleep 0.1; done
    if ardour_alive; then
        ardour_ended="did not quit within 60 s"
        return
    fi
    local status=0
    wait "$ardour_pid" || status=$?
    ardour_ended="quit, status $status"
    ardour_pid=""
}

# The plug-in's own window in an editor (the deepest child as wide as the
# panel): its absolute place.
plugin_origin()   # editor window
{
    xwininfo -tree -id "$1" | awk '$NF ~ /^\+-?[0-9]+\+-?[0-9]+$/ && $(NF-1) ~ /^[0-9]+x[0-9]+\+/ {
        split($(NF-1), size, "[x+]"); if (size[1] >= 1000) { split($NF, at, "+"); origin = at[2] " " at[3] } }
        END { print origin }'
}

# Clicks the panel's SAVE... button in an editor; false when the editor has no
# plug-in window.
click_save()   # editor window
{
    local ox oy
    read -r ox oy < <(plugin_origin "$1")
    [ -n "${ox:-}" ] || return 1
    # Without --sync: xdotool waits for the pointer to move, forever when it is there already.
    xdotool mousemove $(( ox + 362 )) $(( oy + 28 )) click 1
}

source "$(dirname "${BASH_SOURCE[0]}")/save-dialog-windows.sh"
wait_dialog()   # up to 5 s for the save dialog to show; prints its window
{
    local id
    for _ in $(seq 250); do
        id="$(dialog_mapped || true)"; [ -n "$id" ] && { echo "$id"; return 0; }
        ardour_alive || return 1
        sleep 0.02
    done
    return 1
}
wait_closed()   # up to 3 s for a window to go
{
    for _ in $(seq 150); do viewable "$1" || return 0; ardour_alive || return 1; sleep 0.02; done
    return 1
}

# The plug-in's own window in an editor (as plugin_origin finds it): its size,
# as "W H".
plugin_size()   # editor window
{
    xwininfo -tree -id "$1" | awk '$NF ~ /^\+-?[0-9]+\+-?[0-9]+$/ && $(NF-1) ~ /^[0-9]+x[0-9]+\+/ {
        split($(NF-1), size, "[x+]"); if (size[1] >= 1000) { found = size[1] " " size[2] } }
        END { print found }'
}

# A window whose name matches (an extended regular expression) and that shows:
# prints it; false when none does.
window_shown()   # name
{
    local id
    for id in $(xdotool search --name "$1" 2>/dev/null); do
        viewable "$id" && { echo "$id"; return 0; }
    done
    return 1
}

# Every save of the session, counted by session_saves: Ardour writes the
# session file beside it and renames it into place, on Ctrl+S as on quitting
# (the periodic safety copy goes to another file). Call it after
# ardour_make_session; the watcher (inotify-tools) goes in `pids`.
ardour_watch_saves()
{
    inotifywait -m -q -e moved_to --format '%f' "$session" > "$work/session-saves" 2>/dev/null &
    pids+=($!)
    sleep 0.5
}
session_saves() { grep -c -x 'kovra\.ardour' "$work/session-saves" || true; }

# gdb commands (for `gdb_commands`) that print a line in Ardour's output when
# something asks the session to start or stop the transport ("ACT
# transport-roll", "ACT transport-stop"; the program's own call stub into the
# library may tell one request twice) and when the transport starts or has
# stopped ("ACT transport-started", "ACT transport-stopped").
ardour_transport_gdb()
{
    cat <<'GDB'
dprintf ARDOUR::Session::request_roll,"ACT transport-roll\n"
dprintf ARDOUR::Session::request_stop,"ACT transport-stop\n"
dprintf ARDOUR::Session::start_transport,"ACT transport-started\n"
dprintf ARDOUR::Session::non_realtime_stop,"ACT transport-stopped\n"
GDB
}
# Whether the transport rolls, as the last of those lines tells.
transport_rolling()   # Ardour's output
{
    [ "$(grep -a -o -E 'ACT transport-(started|stopped)$' "$1" | tail -1)" = "ACT transport-started" ]
}
