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
#     --vst3 PATH     the plug-in bundle (default: the Release build in build-tests/)
#     --instances N   tracks, each with the plug-in and its editor open (default 1);
#                     the cycles take the editors in turn
#     --escapes N     SAVE... then Escape, N times (default 100)
#     --saves N       SAVE..., a typed name and Return, N times (default 50);
#                     the escapes and saves alternate while both are left
#     --busy N        keep N busy loops running beside it (default 0)
#     --key-delay MS  xdotool's delay between typed keys (default 50)
#     --wait MS       milliseconds between SAVE... and the first key (default 800)
#     --work DIR      keep the work folder there (session, home folder, Ardour's
#                     output); by default a temporary one is removed at the end
#     --debug         run Ardour under gdb: an X error or a crash writes every
#                     thread's backtrace to ardour.log in the work folder
#
# Needs what tools/ardour-host.sh needs, and bash 5.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
vst3="$root/build-tests/KovraFM1_artefacts/Release/VST3/Kovra FM-1.vst3"
instances=1 escapes=100 saves=50 busy=0 key_delay=50 wait_ms=800 keep="" debug=0

while [ $# -gt 0 ]; do
    case "$1" in
        --vst3) vst3="$2"; shift 2 ;;
        --instances) instances="$2"; shift 2 ;;
        --escapes) escapes="$2"; shift 2 ;;
        --saves) saves="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --key-delay) key_delay="$2"; shift 2 ;;
        --wait) wait_ms="$2"; shift 2 ;;
        --work) keep="$2"; shift 2 ;;
        --debug) debug=1; shift ;;
        *) echo "unknown option $1 (see the header of $0)" >&2; exit 2 ;;
    esac
done

[ -d "$vst3" ] || { echo "no VST3 bundle at $vst3" >&2; exit 2; }
source "$root/tools/ardour-host.sh"

if [ -n "$keep" ]; then
    work="$keep"; rm -rf "$work"; mkdir -p "$work"; work="$(cd "$work" && pwd)"
else
    work="$(mktemp -d)"
fi
cleanup() { ardour_cleanup; [ -n "$keep" ] || rm -rf "$work"; }
trap cleanup EXIT

ardour_prepare_home "$vst3"
ardour_make_session
ardour_start_display
for _ in $(seq "$busy"); do
    ( while :; do :; done ) &
    pids+=($!)
done
ardour_start "$instances"
mapfile -t editors < <(for k in $(seq "$instances"); do editor_of "$k"; done)
ardour_roll

folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
words=(Lead pad Bass keys Trial bell Drone string Echo glass Organ wind Pluck brass Sub)
escaped=0 saved=0 kept=0 no_dialog=0 escape_ignored=0 return_ignored=0 wrong=0 cycle=0
left_escapes=$escapes left_saves=$saves

while [ $((left_escapes + left_saves)) -gt 0 ] && ardour_alive; do
    cycle=$((cycle + 1))
    editor="${editors[$(( (cycle - 1) % ${#editors[@]} ))]}"
    before="$(ls "$folder" 2>/dev/null | sort || true)"
    click_save "$editor" || { echo "cycle $cycle: no plug-in window in editor $editor"; continue; }
    clicked=${EPOCHREALTIME/./}

    if [ "$left_saves" -gt 0 ] && { [ "$left_escapes" -eq 0 ] || [ $((cycle % 2)) -eq 0 ]; }; then
        left_saves=$((left_saves - 1)); saved=$((saved + 1))
        name="${words[$(( saved % ${#words[@]} ))]} $saved"
        dialog="$(wait_dialog || true)"
        rest=$(( wait_ms - (${EPOCHREALTIME/./} - clicked) / 1000 ))
        [ "$rest" -gt 0 ] && sleep "$(ms_as_s "$rest")"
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

if ardour_alive; then
    alive_at_end=yes
    ardour_quit
    quit="$ardour_ended"
else
    alive_at_end=no status=0
    wait "$ardour_pid" || status=$?
    quit="had ended, status $status"
    ardour_pid=""
fi
x_errors="$(grep -c -E 'X Window System error|BadWindow|BadMatch|BadDrawable|error_code' "$work/ardour.log" || true)"

echo "instances: $instances  cycles: $cycle  (SAVE.../Escape: $escaped, typed saves: $saved)"
echo "  Ardour alive after the cycles: $alive_at_end; Ctrl+Q: $quit"
echo "  X errors in Ardour's output: $x_errors"
echo "  saves written as typed: $kept of $saved; wrong or missing files: $wrong"
echo "  dialogs that never showed: $no_dialog; Escape ignored: $escape_ignored; Return ignored: $return_ignored"
[ "$x_errors" -gt 0 ] && grep -m 3 -E -A3 'X Window System error' "$work/ardour.log" | sed 's/^/  | /'
[ "$alive_at_end" = yes ] && [ "$quit" = "quit, status 0" ] && [ "$x_errors" -eq 0 ] && [ "$kept" -eq "$saved" ] \
    && [ "$wrong" -eq 0 ] && [ "$no_dialog" -eq 0 ]
