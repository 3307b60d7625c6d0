#!/usr/bin/env bash
# Saves presets through the standalone's save dialog again and again, as a
# musician would, under a virtual display, and counts every save that did not
# write exactly the name typed or left the dialog open. Run by hand, not by CI.
#
#   tools/save-dialog-soak.sh [options]
#     --app PATH      the standalone (default: the Release build in build/)
#     --saves N       number of saves (default 200)
#     --wm openbox|none   window manager (default openbox)
#     --pointer away|rest  after SAVE..., leave the pointer where it clicked
#                     and move it off the window (away, default) or rest it
#                     over the dialog (rest)
#     --busy N        keep N busy loops running beside it (default 0)
#     --key-delay MS  xdotool's delay between typed keys (default 50)
#     --wait MS       milliseconds between SAVE... and the first key (default 800)
#     --close-within MS  the dialog must close this soon after Return (default 500)
#     --give-up MS    a dialog still open this long after Return was not
#                     closed by it (default 3000)
#     --log FILE      the app's standard error goes there (default: discarded)
#     --screen WxH    the virtual screen (default 1920x1200, room to move the
#                     pointer off the window; on a smaller one it goes to the
#                     screen's right edge)
#     --x-nice N      run the X server at this niceness, so that under load it
#                     falls behind and handles the keys in bursts (default 0)
#     --placement     also count the dialogs that did not open centred on the
#                     panel: where each stood when first seen and when typing
#                     began (a save still counts as lost only by its file)
#
# Each try: click the next-preset arrow, move the pointer off the window and
# back, click SAVE..., wait, type a fresh name once, press Return. A try counts
# only when the dialog's window is unmapped within --close-within of Return and
# exactly one new preset file holds the name typed. One that closes later, but
# within --give-up, with the name typed, is counted late: the key was taken,
# the save was slow. When the dialog is still open after that, Return is
# pressed a second time, as a musician would, to tell what happened.
# Needs bash 5, Xvfb, xdotool, x11-utils (xwininfo, xev) and, for --wm
# openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
saves=200 wm=openbox pointer=away busy=0 key_delay=50 wait_ms=800 log=/dev/null x_nice=0 screen=1920x1200 close_ms=500 give_up_ms=3000 placement=0

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --saves) saves="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --pointer) pointer="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --key-delay) key_delay="$2"; shift 2 ;;
        --wait) wait_ms="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        --x-nice) x_nice="$2"; shift 2 ;;
        --screen) screen="$2"; shift 2 ;;
        --close-within) close_ms="$2"; shift 2 ;;
        --give-up) give_up_ms="$2"; shift 2 ;;
        --placement) placement=1; shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup()
{
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/tools/save-dialog-windows.sh"

for _ in $(seq "$busy"); do
    ( while :; do :; done ) &
    pids+=($!)
done

# A display of its own, large enough to move the pointer off the window.
home="$work/home"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
start_standalone

# The header's controls, in the window's own coordinates at 100 %.
eval "$(xdotool getwindowgeometry --shell "$main")"
wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT
next_x=$((wx + 309)) next_y=$((wy + 86))
save_x=$((wx + 375)) save_y=$((wy + 87))
away_x=$((wx + ww + 100)) away_y=$((wy + 300))
# The panel fills the window below its title bar and the standalone's message
# bar; a dialog centred on it has its centre here, to within a pixel of rounding.
panel_top=56
panel_cx=$((wx + ww / 2)) panel_cy=$(( (wy + panel_top + wy + wh) / 2 ))

# Where a window's centre stands on the screen, "X,Y".
centre_of()
{
    local geometry
    geometry="$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" && [ -n "$geometry" ] || return 1
    eval "$geometry"
    echo "$((X + WIDTH / 2)),$((Y + HEIGHT / 2))"
}

# Whether a centre "X,Y" is the panel's, give or take 2 pixels.
on_panel()
{
    local x=${1%,*} y=${1#*,}
    [ $(( (x - panel_cx) * (x - panel_cx) + (y - panel_cy) * (y - panel_cy) )) -le 8 ]
}

now_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }

# Watches the dialog's window and reports its unmapping as it happens, so the
# time from Return to the dialog closing is measured without polling.
start_watcher()
{
    coproc WATCH { exec stdbuf -oL xev -id "$dialog" -event structure 2>/dev/null; }
    watcher=$WATCH_PID
}

words=(Lead pad Bass keys Trial bell Drone string Echo glass Organ wind Pluck brass Sub)
lost=0 ok=0 late=0 unmapped_at_typing=0 away_seen=0 away_typing=0
closes=()
for i in $(seq "$saves"); do
    w="${words[$(( (i - 1) % ${#words[@]} ))]}"
    name="$w $i"

    xdotool mousemove "$next_x" "$next_y" click 1
    sleep 0.3
    xdotool mousemove "$away_x" "$away_y"
    sleep 0.2
    xdotool mousemove "$save_x" "$save_y"
    sleep 0.2
    before="$(ls "$folder" 2>/dev/null | sort || true)"
    xdotool click 1
    clicked=$(now_ms)

    # Typing starts a fixed time after the click, shown or not, as a musician's
    # would. Meanwhile a watcher goes on the dialog's window as soon as it
    # shows. With --pointer rest the pointer moves over the dialog once it shows.
    dialog="" watcher=""
    while [ $(( $(now_ms) - clicked )) -lt "$wait_ms" ]; do
        dialog="$(dialog_mapped || true)"; [ -n "$dialog" ] && break; sleep 0.02
    done
    seen_at=""
    if [ -n "$dialog" ]; then
        [ "$placement" = 1 ] && seen_at="$(centre_of "$dialog" || true)"
        start_watcher
        if [ "$pointer" = rest ]; then
            eval "$(xdotool getwindowgeometry --shell "$dialog")"
            xdotool mousemove $((X + WIDTH / 2)) $((Y + 40))
        fi
    else
        unmapped_at_typing=$((unmapped_at_typing + 1))
    fi
    rest=$(( clicked + wait_ms - $(now_ms) ))
    [ "$rest" -gt 0 ] && sleep "$(ms_as_s "$rest")"

    if [ "$placement" = 1 ] && [ -n "$dialog" ]; then
        typing_at="$(centre_of "$dialog" || true)"
        on_panel "$seen_at" || away_seen=$((away_seen + 1))
        if ! on_panel "$typing_at"; then
            away_typing=$((away_typing + 1))
            echo "try $i: the dialog's centre stood at $typing_at when typing began (first seen at $seen_at), the panel's at $panel_cx,$panel_cy"
        fi
    fi

    xdotool type --delay "$key_delay" "$name"
    if [ -z "$dialog" ]; then
        dialog="$(dialog_mapped || true)"
        [ -n "$dialog" ] && { start_watcher; sleep 0.2; }
    fi
    xdotool key Return
    returned=$(now_ms)

    closed=0 took=0
    if [ -n "$watcher" ]; then
        while :; do
            left=$(( give_up_ms - ($(now_ms) - returned) ))
            [ "$left" -gt 0 ] || break
            if read -r -t "$(ms_as_s "$left")" line <&"${WATCH[0]}"; then
                case "$line" in UnmapNotify*) closed=1; took=$(( $(now_ms) - returned )); break ;; esac
            else
                break
            fi
        done
        kill "$watcher" 2>/dev/null || true
        wait "$watcher" 2>/dev/null || true
    else
        closed=1    # no dialog to close: the file tells
    fi
    [ "$closed" = 1 ] && closes+=("$took")
    sleep 0.1
    after="$(ls "$folder" 2>/dev/null | sort || true)"
    added="$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep -v '^$' || true)"

    if [ "$closed" = 1 ] && [ "$added" = "$name.kovra" ]; then
        if [ "$took" -le "$close_ms" ]; then
            ok=$((ok + 1))
        else
            late=$((late + 1))
            echo "try $i: typed \"$name\"; the dialog closed ${took} ms after Return, written as typed"
        fi
        continue
    fi

    lost=$((lost + 1))
    if [ "$closed" = 1 ]; then
        echo "try $i: typed \"$name\"; the dialog closed; new files: ${added:-none}"
        continue
    fi

    # Return did nothing: press it again, as a musician would, and see.
    xdotool key Return
    for _ in $(seq 150); do viewable "$dialog" || break; sleep 0.02; done
    after="$(ls "$folder" 2>/dev/null | sort || true)"
    added="$(comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep -v '^$' || true)"
    if viewable "$dialog"; then
        echo "try $i: typed \"$name\"; Return did nothing, nor did a second one"
        xdotool key Escape; sleep 0.5
        viewable "$dialog" && { xdotool key Escape; sleep 0.5; }
    else
        echo "try $i: typed \"$name\"; Return did nothing in ${give_up_ms} ms, a second one closed it; new files: ${added:-none}"
    fi
done

# How long the dialog took to close after Return, over the saves that closed.
summary="none closed"
if [ "${#closes[@]}" -gt 0 ]; then
    sorted=($(printf '%s\n' "${closes[@]}" | sort -n))
    n=${#sorted[@]}
    over100=0
    for t in "${sorted[@]}"; do [ "$t" -gt 100 ] && over100=$((over100 + 1)); done
    summary="median ${sorted[$(( n / 2 ))]} ms, 99th percentile ${sorted[$(( n * 99 / 100 ))]} ms, slowest ${sorted[$(( n - 1 ))]} ms, over 100 ms: $over100"
fi

echo "saves: $saves  written as typed and closed within ${close_ms} ms: $ok  late (within ${give_up_ms} ms): $late  lost: $lost"
echo "  Return to closed: $summary"
echo "  (wm $wm, pointer $pointer, busy loops $busy, typing began before the dialog showed: $unmapped_at_typing)"
if [ "$placement" = 1 ]; then
    judged=$((saves - unmapped_at_typing))
    echo "  placement: away from the panel when typing began: $away_typing of $judged, when first seen: $away_seen of $judged"
fi
[ "$lost" -eq 0 ]
