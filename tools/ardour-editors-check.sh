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
#     --work DIR      where the home folder, session and screenshots go (default
#                     a new temporary folder, kept and printed at the end)
#     --span S        seconds between the two screenshots compared (default 0.7)
#     --debug         run Ardour under gdb: an X error or a crash writes every
#                     thread's backtrace to ardour.log in the work folder
#
# Ardour runs as tools/ardour-host.sh sets it up: a home folder of its own
# under the work folder, each track fed by a MIDI generator of its own, every
# plug-in editor shown side by side above the mixer on a wide virtual screen,
# the transport rolling throughout.
#
# For every editor, at each step: "changed" counts the pixels that differ
# between two screenshots of it --span apart (compare -metric AE); "click"
# says whether a click on its OP ENVS tab changed the page (it clicks back);
# "save" whether SAVE... opened the Save Preset window (closed again with
# Escape, nothing saved). A frozen editor shows 0 changed pixels and no click.
# Ardour's own preset menu is never used (Ardour 7.3 hangs on it).
# Needs what tools/ardour-host.sh needs, and ImageMagick (import, compare).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
plugin="$root/build-tests/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
instances=3 deletions="plugin:1" work="" span=0.7 debug=0

while [ $# -gt 0 ]; do
    case "$1" in
        --plugin) plugin="$2"; shift 2 ;;
        --instances) instances="$2"; shift 2 ;;
        --delete) deletions="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        --span) span="$2"; shift 2 ;;
        --debug) debug=1; shift ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -d "$plugin" ] || { echo "no plug-in bundle at $plugin" >&2; exit 2; }
source "$root/tools/ardour-host.sh"
[ -n "$work" ] || work="$(mktemp -d /tmp/ardour-editors.XXXXXX)"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
shots="$work/shots"
rm -rf "$shots"
mkdir -p "$shots"
trap ardour_cleanup EXIT

ardour_prepare_home "$plugin"
ardour_make_session
ardour_start_display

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
    local id="$1" dialog=""
    click_save "$id" && dialog="$(wait_dialog || true)"
    if [ -n "$dialog" ]; then
        # The window system gave the dialog the focus: Escape goes there.
        xdotool key Escape
        wait_closed "$dialog" || true
        echo yes
    else
        echo no
    fi
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove $(( X + WIDTH / 2 )) $(( screen_h - 5 ))
}

alive() {
    ardour_alive && return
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
ardour_start "$instances"
ardour_roll
report "all open"
IFS=',' read -r -a steps <<< "$deletions"
for step in "${steps[@]}"; do
    delete "$step"
    report "after deleting $step"
done

# Save, quit, reopen: the editors left open come back.
left="$(editor_ids | wc -l)"
ardour_quit
echo "Ardour $ardour_ended"
ardour_start "$left"
ardour_roll
report "reopened"
echo "screenshots and logs: $work"
