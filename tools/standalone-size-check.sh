#!/usr/bin/env bash
# Starts the standalone again and again, each time with a fresh home folder, on
# a virtual display with a window manager and busy loops beside it, and tells
# where its window settled and how large it was. With no saved settings the
# window must open at the panel's own size (100 %) and centred on the screen,
# every time. Run by hand, not by CI.
#
#   tools/standalone-size-check.sh [options]
#     --app PATH       the standalone (default: the Release build in build/)
#     --starts N       number of starts (default 40)
#     --screen WxH     the virtual screen (default 1920x1200: the window at
#                      100 % is 1042 px tall)
#     --cpus LIST      the app runs on these cores alone, as taskset takes them
#                      (default: the machine's last two cores); "all" for any
#     --busy N         N busy loops on the app's cores (default 2)
#     --wm openbox|none   window manager (default openbox)
#     --wm-cpus LIST   once started, the window manager runs on these cores
#                      alone, with a busy loop on each (default: anywhere, no
#                      loop): a window manager that falls behind, as on a
#                      loaded machine (--wm-cpus 3 --wm-nice 19 shows how the
#                      window comes up when the manager is late with everything)
#     --wm-nice N      the window manager's niceness, once started (default 0)
#     --expect WxH     the window's size at 100 % (default 1376x1042: the panel
#                      with its cheeks, 1368 x 978, in the window's 4 px border,
#                      26 px title bar and the 30 px strip that says the input
#                      is muted)
#     --quiet MS       the window has settled once its size and place have not
#                      changed for this long after the window manager took it
#                      (default 2000)
#     --shots DIR      a screenshot of every start that ended elsewhere or at
#                      another size goes there
#     --log FILE       the app's standard error goes there (default: discarded)
#
# Each start: a fresh empty HOME, the app started (pinned), its window waited
# for until it is mapped and, with a window manager, managed (WM_STATE set),
# then until its geometry has stayed the same for --quiet; then it is measured
# with xdotool, and the app is ended by its process id. A start counts as right
# when the window is of the expected size and its centre lies within 4 px of
# the screen's (the framework centres the window before its resizable border
# widens it by 3 px a side). Needs bash 5, Xvfb, xdotool, x11-utils, util-linux
# (taskset), imagemagick for --shots and, for --wm openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
cores="$(nproc)"
starts=40 screen=1920x1200 busy=2 wm=openbox wm_cpus="" wm_nice=0 expect=1376x1042
quiet_ms=2000 shots="" log=/dev/null
cpus="$(( cores > 2 ? cores - 2 : 0 )),$(( cores - 1 ))"

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --starts) starts="$2"; shift 2 ;;
        --screen) screen="$2"; shift 2 ;;
        --cpus) cpus="$2"; shift 2 ;;
        --busy) busy="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --wm-cpus) wm_cpus="$2"; shift 2 ;;
        --wm-nice) wm_nice="$2"; shift 2 ;;
        --expect) expect="$2"; shift 2 ;;
        --quiet) quiet_ms="$2"; shift 2 ;;
        --shots) shots="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }
[ -n "$shots" ] && mkdir -p "$shots"

work="$(mktemp -d)"
pids=()
app_pid=""
cleanup()
{
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

pin=()
[ "$cpus" != all ] && pin=(taskset -c "$cpus")

now_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
managed() { [ "$wm" = none ] || xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Normal"; }

# A display of its own (Xvfb picks a free number), and the window manager.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$number"
screen_w=${screen%x*} screen_h=${screen#*x}

if [ "$wm" = openbox ]; then
    openbox > /dev/null 2>&1 &
    wm_pid=$!
    pids+=($wm_pid)
    # Started at full speed: once it has said which window manager runs, and a
    # moment later, it takes windows. Only then is it held back.
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
    sleep 1
    [ -n "$wm_cpus" ] && taskset -p -c "$wm_cpus" "$wm_pid" > /dev/null
    renice -n "$wm_nice" -p "$wm_pid" > /dev/null
    for c in ${wm_cpus//,/ }; do
        taskset -c "$c" sh -c 'while :; do :; done' &
        pids+=($!)
    done
fi

for _ in $(seq "$busy"); do
    ${pin[@]+"${pin[@]}"} sh -c 'while :; do :; done' &
    pids+=($!)
done

right=0 smaller=0 larger=0 elsewhere=0 missing=0
sizes=()
for i in $(seq "$starts"); do
    home="$work/home-$i"
    mkdir -p "$home"
    started=$(now_ms)
    HOME="$home" ${pin[@]+"${pin[@]}"} "$app" > /dev/null 2>> "$log" &
    app_pid=$!

    # The window, mapped and taken by the window manager.
    main=""
    while [ $(( $(now_ms) - started )) -lt 60000 ]; do
        for id in $(xdotool search --name '^Kovra FM-1$' 2>/dev/null || true); do
            viewable "$id" && managed "$id" && { main="$id"; break; }
        done
        [ -n "$main" ] && break
        sleep 0.05
    done

    geometry="" settled_at=0
    if [ -n "$main" ]; then
        # Settled: the same size and place for --quiet.
        last="" since=$(now_ms)
        while [ $(( $(now_ms) - started )) -lt 90000 ]; do
            now="$(xdotool getwindowgeometry --shell "$main" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ' || true)"
            if [ "$now" != "$last" ]; then
                last="$now" since=$(now_ms)
            elif [ $(( $(now_ms) - since )) -ge "$quiet_ms" ]; then
                geometry="$now" settled_at=$(( since - started ))
                break
            fi
            sleep 0.1
        done
    fi

    if [ -z "$geometry" ]; then
        missing=$((missing + 1))
        state="the app had ended"
        kill -0 "$app_pid" 2>/dev/null && state="the app was still running"
        [ -n "$main" ] && state="$state; its window showed but never settled"
        echo "start $i: no settled window ($state)"
    else
        eval "$geometry"
        size="${WIDTH}x${HEIGHT}"
        sizes+=("$size")
        dx=$(( 2 * X + WIDTH - screen_w )) dy=$(( 2 * Y + HEIGHT - screen_h ))
        centred=1
        [ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 8 ] || centred=0
        verdict=""
        if [ "$size" != "$expect" ]; then
            if [ "$WIDTH" -lt "${expect%x*}" ]; then smaller=$((smaller + 1)); else larger=$((larger + 1)); fi
            verdict="not at the panel's size"
        fi
        if [ "$centred" = 0 ]; then
            elsewhere=$((elsewhere + 1))
            verdict="${verdict:+$verdict, }not centred"
        fi
        if [ -z "$verdict" ]; then
            right=$((right + 1))
        elif [ -n "$shots" ]; then
            import -window root "$shots/start-$i.png" 2> /dev/null || true
        fi
        echo "start $i: ${size} at ${X},${Y} (settled ${settled_at} ms after the start)${verdict:+: $verdict}"
    fi

    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    rm -rf "$home"
done

echo "starts: $starts  at the panel's size ($expect) and centred: $right  smaller: $smaller  larger: $larger  not centred: $elsewhere  never settled: $missing"
[ "${#sizes[@]}" -gt 0 ] && echo "  sizes seen: $(printf '%s\n' "${sizes[@]}" | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')"
echo "  (screen $screen, wm $wm${wm_cpus:+ on cores $wm_cpus at niceness $wm_nice with a busy loop on each}, app on cores $cpus with $busy busy loops)"
[ "$right" -eq "$starts" ]
