#!/usr/bin/env bash
# Starts the standalone again and again, each time with a fresh home folder, on
# a virtual display with a window manager and busy loops beside it, and tells
# where its window settled and how large it was, and where it went on its way.
# With no saved settings the window must end at the panel's own size (100 %)
# and centred on the screen, and the app, closed, must leave that place for
# the next start, every time. Run by hand, not by CI.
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
#                      alone, with busy loops on each (default: anywhere, no
#                      loop): a window manager that falls behind, as on a
#                      loaded machine (--wm-cpus 3 --wm-nice 19 shows how the
#                      window comes up when the manager is late with everything)
#     --wm-busy N      N busy loops on each of the --wm-cpus (default 1)
#     --wm-nice N      the window manager's niceness, once started (default 0)
#     --expect WxH     the window's size at 100 % (default 1376x1042: the panel
#                      with its cheeks, 1368 x 978, in the window's 4 px border,
#                      26 px title bar and the 30 px strip that says the input
#                      is muted)
#     --quiet MS       the window has settled once its size and place have not
#                      changed for this long, and for four times the window
#                      manager's slowest answer in that start, and the manager
#                      has answered a request sent after the last change
#                      (default 2000)
#     --follow MS      each start is followed at least this long from the
#                      app's start, however early the window looks settled
#                      (default 15000)
#     --trace FILE     every start's trajectory goes there: each geometry the
#                      window had, with the time it was first seen, and each
#                      answer of the window manager with how long it took
#     --shots DIR      a screenshot of every start that ended elsewhere or at
#                      another size goes there
#     --log FILE       the app's standard error goes there (default: discarded)
#
# Each start: a fresh empty HOME, the app started (pinned), its window waited
# for until it is mapped and, with a window manager, managed (WM_STATE set),
# then followed every 50 ms with xwininfo (where the server has it on the
# screen, and its size), each change recorded with its time, until it has
# settled (--quiet, --follow); then the app is closed with its window's close
# button, as the musician closes it, and the place it saved for the next start
# is read (it saves where it believes its window stands), and an app that did
# not quit is ended by its process id. Under
# a window manager a small window of the tool's own (an xmessage, in the
# screen's bottom-right corner) is moved a few pixels about once a second all
# along: the manager handles requests in the order they came, so once it has
# moved that window it has handled every request the app sent before, and the
# time it took is its answer time at that moment. A window seen in the corner
# and then moved did not end there; the last geometry is the one that counts.
# A start counts as right when the window ends at the expected size and its
# centre lies within 4 px of the screen's (the framework centres the window
# before its resizable border widens it by 3 px a side), and the app saved that
# place for the next start. Needs bash 5, Xvfb,
# xdotool, x11-utils, util-linux (taskset), imagemagick for --shots and, for
# --wm openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
cores="$(nproc)"
starts=40 screen=1920x1200 busy=2 wm=openbox wm_cpus="" wm_busy=1 wm_nice=0 expect=1376x1042
quiet_ms=2000 follow_ms=15000 trace="" shots="" log=/dev/null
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
        --wm-busy) wm_busy="$2"; shift 2 ;;
        --wm-nice) wm_nice="$2"; shift 2 ;;
        --expect) expect="$2"; shift 2 ;;
        --quiet) quiet_ms="$2"; shift 2 ;;
        --follow) follow_ms="$2"; shift 2 ;;
        --trace) trace="$2"; shift 2 ;;
        --shots) shots="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }
[ -n "$shots" ] && mkdir -p "$shots"
[ -n "$trace" ] && : > "$trace"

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
managed() { [ "$wm" = none ] || xprop -id "$1" WM_STATE 2>/dev/null | grep -q "window state: Normal"; }

# Where the server has a window on the screen and its size, as "X Y W H", and
# whether it is viewable (1 or 0); nothing once the window is gone.
where() { xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
    /Map State:/ { v = ($NF == "IsViewable") }
    END { if (w != "") print x, y, w, h, v }'; }

# What the server reported of a window and its frame from a moment on, one
# line each: time, what (created, reparented, configured, shown, hidden), the
# window, and its place and size where it has them.
reported() { awk -v from="$2" -v ids=" $3 " '
    /^[0-9]+ [A-Za-z]+Notify event/ { t = $1; what = $2; getline; sub (/^[0-9]+ /, "")
        if (t < from) next
        w = $0; sub (/.* window /, "", w); sub (/,.*/, "", w)
        if (index (ids, " " w " ") == 0) next
        g = ""
        if (match ($0, /\(-?[0-9]+,-?[0-9]+\), width [0-9]+, height [0-9]+/)) {
            split (substr ($0, RSTART, RLENGTH), p, /[(),]| width | height /)
            g = p[2] " " p[3] " " p[6] " " p[8]
        }
        print t, what, w, g }' "$1"; }

# Closes the app as the musician does, with the close button at the right end
# of its window's title bar, and prints the place it saved for the next start
# as "X,Y", nothing when it saved none, or "running" when it had not quit 30 s
# later (a starved app can take long to quit).
close_and_read_place()
{
    local x y w file
    read -r x y w _ <<< "$(where "$1")"
    [ -n "$w" ] || return 0
    xdotool mousemove $(( x + w - 17 )) $(( y + 13 )) click 1 2> /dev/null || true
    for _ in $(seq 600); do kill -0 "$app_pid" 2> /dev/null || break; sleep 0.05; done
    xdotool mousemove 0 0 2> /dev/null || true
    kill -0 "$app_pid" 2> /dev/null && { echo running; return 0; }
    file="$(find "$home" -name '*.settings' 2> /dev/null | head -n 1)"
    [ -n "$file" ] || return 0
    awk -F '"' '/name="windowX"/ { x = $4 } /name="windowY"/ { y = $4 } END { if (x != "") print x "," y }' "$file"
}

# A display of its own (Xvfb picks a free number), and the window manager.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$number"
screen_w=${screen%x*} screen_h=${screen#*x}

probe=""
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

    # The window the tool moves to hear when the manager has caught up, taken
    # by the manager while it still runs at full speed, clear of the app's.
    xmessage -title kovra-size-probe -geometry "+$(( screen_w - 120 ))+$(( screen_h - 100 ))" -timeout 0 probe > /dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        probe="$(xdotool search --name '^kovra-size-probe$' 2>/dev/null | head -n 1 || true)"
        [ -n "$probe" ] && managed "$probe" && break
        probe=""
        sleep 0.1
    done
    [ -n "$probe" ] || { echo "the window manager did not take the probe window" >&2; exit 2; }

    [ -n "$wm_cpus" ] && taskset -p -c "$wm_cpus" "$wm_pid" > /dev/null
    renice -n "$wm_nice" -p "$wm_pid" > /dev/null
    if [ -n "$wm_cpus" ]; then
        for c in ${wm_cpus//,/ }; do
            for _ in $(seq "$wm_busy"); do
                taskset -c "$c" sh -c 'while :; do :; done' &
                pids+=($!)
            done
        done
    fi
fi

# Every change of a top-level window (the manager's frames, or the app's own
# window without a manager) as the server reports it, with the time it was
# heard: a place the window held only between two samples shows there too.
record="$work/windows"
stdbuf -oL xev -root -event substructure 2> /dev/null \
    | while IFS= read -r line; do echo "$(( ${EPOCHREALTIME/./} / 1000 )) $line"; done > "$record" &
pids+=($!)

for _ in $(seq "$busy"); do
    ${pin[@]+"${pin[@]}"} sh -c 'while :; do :; done' &
    pids+=($!)
done

right=0 smaller=0 larger=0 elsewhere=0 saved_elsewhere=0 not_closed=0 missing=0
through_corner=0 moved_after_managed=0 latest_move=0 latest_move_start=0 slowest_overall=0
sizes=() last_moves=()
probe_step=6
for i in $(seq "$starts"); do
    home="$work/home-$i"
    mkdir -p "$home"
    started=$(now_ms)
    HOME="$home" ${pin[@]+"${pin[@]}"} "$app" > /dev/null 2>> "$log" &
    app_pid=$!

    # Followed from its first sight: every geometry it takes is recorded
    # (times in ms after the start), and so are the manager's answers.
    main="" last_main="" managed_at="" last="" last_change=0 geometry="" corner=0 changes=0 changes_managed=0
    steps=()
    probe_sent=0 probe_from="" probe_answered=0 slowest=0
    while [ $(( $(now_ms) - started )) -lt 120000 ]; do
        now=$(( $(now_ms) - started ))
        if [ -z "$main" ]; then
            for id in $(xdotool search --name '^Kovra FM-1$' 2>/dev/null || true); do
                [ "$(where "$id" | cut -d ' ' -f 5)" = 1 ] && { main="$id" last_main="$id"; break; }
            done
        fi
        if [ -n "$main" ]; then
            read -r x y w h v <<< "$(where "$main")" || true
            if [ -z "${w:-}" ]; then
                # Gone (the app made it again, or ended): look for it anew.
                main="" last=""
            else
                if [ -z "$managed_at" ] && [ "$v" = 1 ] && managed "$main"; then
                    managed_at=$now
                    steps+=("${now}: managed")
                fi
                sample="${w}x${h} at ${x},${y}"
                [ "$v" = 1 ] || sample="$sample (not shown)"
                if [ "$sample" != "$last" ]; then
                    [ -n "$last" ] && changes=$((changes + 1))
                    [ -n "$managed_at" ] && [ -n "$last" ] && changes_managed=$((changes_managed + 1))
                    last="$sample" last_change=$now
                    steps+=("${now}: ${sample}")
                    [ "$v" = 1 ] && [ "$x" -lt 100 ] && [ "$y" -lt 100 ] && corner=1
                fi
            fi
        fi

        # The manager's answer: the probe window moved as asked.
        if [ -n "$probe" ]; then
            if [ "$probe_sent" -gt 0 ]; then
                at="$(where "$probe")"
                if [ "$at" != "$probe_from" ]; then
                    took=$(( now - probe_sent ))
                    [ "$took" -gt "$slowest" ] && slowest=$took
                    probe_answered=$probe_sent probe_sent=0
                    steps+=("${now}: manager answered in ${took} ms")
                fi
            elif [ $(( now - probe_answered )) -ge 1000 ]; then
                probe_from="$(where "$probe")"
                probe_step=$(( -probe_step ))
                read -r px py _ <<< "$probe_from"
                probe_sent=$now
                [ "$probe_sent" -gt 0 ] || probe_sent=1
                xdotool windowmove "$probe" $(( px + probe_step )) "$py" 2>/dev/null || true
            fi
        fi

        # Settled: followed long enough, still for long enough, and the
        # manager has handled everything the app sent before the last change.
        if [ -n "$managed_at" ]; then
            still_for=$quiet_ms
            [ $(( 4 * slowest )) -gt "$still_for" ] && still_for=$(( 4 * slowest ))
            if [ "$now" -ge "$follow_ms" ] && [ $(( now - last_change )) -ge "$still_for" ] \
                && { [ -z "$probe" ] || [ "$probe_answered" -gt "$last_change" ]; }; then
                geometry="$last"
                break
            fi
        fi
        sleep 0.05
    done

    # What the server reported of the window and of the manager's frame around
    # it: every place it stood while shown, however briefly.
    heard=() ids=""
    if [ -n "$last_main" ]; then
        ids="$(printf '0x%x' "$last_main")"
        frame="$(xwininfo -id "$last_main" -tree 2> /dev/null | awk '/Parent window id:/ && ! /root window/ { print $4 }')"
        [ -n "$frame" ] && ids="$ids $frame"
        while read -r t what id gx gy gw gh; do
            heard+=("$(( t - started )): $([ "$id" = "${frame:-none}" ] && echo frame || echo window) ${what%Notify}${gw:+ ${gw}x${gh} at ${gx},${gy}}")
        done < <(reported "$record" "$started" "$ids")
        read -r heard_corner heard_last heard_moves <<< "$(reported "$record" "$started" "$ids" | awk -v started="$started" '
            $2 == "MapNotify" { shown[$3] = 1 } $2 == "UnmapNotify" { shown[$3] = 0 }
            $2 == "ConfigureNotify" && NF == 7 {
                g = $4 " " $5 " " $6 " " $7
                if (shown[$3] && g != at[$3]) { last = $1 - started; moves++; if ($4 < 100 && $5 < 100) corner = 1 }
                at[$3] = g }
            END { print corner + 0, last + 0, moves + 0 }')"
        [ "$heard_corner" = 1 ] && corner=1
        [ "$heard_last" -gt "$last_change" ] && last_change=$heard_last
        [ "$heard_moves" -gt "$changes_managed" ] && changes_managed=$heard_moves
    fi
    [ -n "$trace" ] && { echo "start $i:"; printf '  %s\n' "${steps[@]}"; [ "${#heard[@]}" -gt 0 ] && printf '  reported %s\n' "${heard[@]}"; } >> "$trace"
    [ "$slowest" -gt "$slowest_overall" ] && slowest_overall=$slowest

    if [ -z "$geometry" ]; then
        missing=$((missing + 1))
        state="the app had ended"
        kill -0 "$app_pid" 2>/dev/null && state="the app was still running"
        [ -n "$managed_at" ] && state="$state; its window showed but never settled"
        echo "start $i: no settled window ($state)"
    else
        read -r size _ place _ <<< "$geometry"
        X=${place%,*} Y=${place#*,} WIDTH=${size%x*} HEIGHT=${size#*x}
        sizes+=("$size")
        last_moves+=("$last_change")
        if [ "$last_change" -gt "$latest_move" ]; then latest_move=$last_change latest_move_start=$i; fi
        [ "$changes_managed" -gt 0 ] && moved_after_managed=$((moved_after_managed + 1))
        dx=$(( 2 * X + WIDTH - screen_w )) dy=$(( 2 * Y + HEIGHT - screen_h ))
        centred=1
        [ "${dx#-}" -le 8 ] && [ "${dy#-}" -le 8 ] || centred=0
        [ "$corner" = 1 ] && [ "$centred" = 1 ] && through_corner=$((through_corner + 1))
        verdict=""
        if [ "$size" != "$expect" ]; then
            if [ "$WIDTH" -lt "${expect%x*}" ]; then smaller=$((smaller + 1)); else larger=$((larger + 1)); fi
            verdict="not at the panel's size"
        fi
        if [ "$centred" = 0 ]; then
            elsewhere=$((elsewhere + 1))
            verdict="${verdict:+$verdict, }not centred"
        fi
        if [ -n "$verdict" ] && [ -n "$shots" ]; then
            import -window root "$shots/start-$i.png" 2> /dev/null || true
        fi
        left="$(close_and_read_place "$main")"
        if [ "$left" = running ]; then
            not_closed=$((not_closed + 1))
            verdict="${verdict:+$verdict, }did not quit within 30 s of its close button"
        elif [ "$left" != "$X,$Y" ]; then
            saved_elsewhere=$((saved_elsewhere + 1))
            verdict="${verdict:+$verdict, }left ${left:-no place} for the next start"
        fi
        [ -z "$verdict" ] && right=$((right + 1))
        way=""
        [ "$changes" -gt 0 ] && way="; on its way: $(printf '%s\n' "${steps[@]}" | grep -v 'manager answered' | tr '\n' ';' | sed 's/;$//; s/;/; /g')"
        answered=""
        [ -n "$probe" ] && answered="; the manager's slowest answer ${slowest} ms"
        echo "start $i: ${size} at ${X},${Y} (shown ${managed_at} ms, last change ${last_change} ms after the start${answered}${way})${verdict:+: $verdict}"
    fi

    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
    rm -rf "$home"
done

echo "starts: $starts  at the panel's size ($expect), centred and left there: $right  smaller: $smaller  larger: $larger  not centred: $elsewhere  left another place for the next start: $saved_elsewhere  did not quit: $not_closed  never settled: $missing"
[ "${#sizes[@]}" -gt 0 ] && echo "  sizes seen: $(printf '%s\n' "${sizes[@]}" | sort | uniq -c | awk '{printf "%s%s x%s", sep, $2, $1; sep=", "}')"
if [ "${#last_moves[@]}" -gt 0 ]; then
    echo "  moved or resized after the manager took it: $moved_after_managed; passed through the screen's corner and ended centred: $through_corner"
    answered=""
    [ -n "$probe" ] && answered="; the manager's slowest answer: $slowest_overall ms"
    echo "  last change after the start: median $(printf '%s\n' "${last_moves[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms, latest $latest_move ms (start $latest_move_start)$answered"
fi
echo "  (screen $screen, wm $wm${wm_cpus:+ on cores $wm_cpus at niceness $wm_nice with $wm_busy busy loop(s) on each}, app on cores $cpus with $busy busy loops)"
[ "$right" -eq "$starts" ]
