# Sourced by the scripts that drive the plug-in's save dialog under a virtual
# display: whether a window can be seen, which window is the open dialog, the
# window manager's keys that leave a window and come back to it, how often the
# focus moves while nothing is done, and (for the standalone) starting it on a
# display of its own and finding it under gdb.
# Needs xdotool and x11-utils; Xvfb and, with wm=openbox, openbox to start one.

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }

# The save dialog's window, if one shows.
dialog_mapped()
{
    local id
    for id in $(xdotool search --name '^Save Preset$' 2>/dev/null); do
        viewable "$id" && { echo "$id"; return 0; }
    done
    return 1
}

# The window the window manager calls active (0 when none is).
active_window() { printf '%d' "$(xprop -root _NET_ACTIVE_WINDOW | awk '{ print $NF }')"; }
# The desktop shown, counted from 0.
current_desktop() { xprop -root _NET_CURRENT_DESKTOP | awk '{ print $NF }'; }

# The window manager's own keys, pressed as a musician presses them, the
# pointer left where it rests: alt-tab (Alt held, Tab `2` times (default
# once), Alt let go: openbox's default cycles the windows in the order they
# last had the focus), shift-alt-tab (the same the other way round),
# ctrl-alt-Left and ctrl-alt-Right (openbox's default shows the desktop on
# that side). The modifiers go down on the window that has the keys, and the
# window manager, which takes the keyboard for the switch, hears them go up.
wm_keys()   # alt-tab | shift-alt-tab | ctrl-alt-Left | ctrl-alt-Right, [tabs]
{
    local tab
    case "$1" in
        alt-tab|shift-alt-tab)
            xdotool keydown Alt_L
            [ "$1" = shift-alt-tab ] && xdotool keydown Shift_L
            for tab in $(seq "${2:-1}"); do xdotool key Tab; sleep 0.1; done
            [ "$1" = shift-alt-tab ] && xdotool keyup Shift_L
            xdotool keyup Alt_L ;;
        ctrl-alt-Left|ctrl-alt-Right)
            xdotool keydown Control_L; xdotool keydown Alt_L; xdotool key "${1#ctrl-alt-}"
            xdotool keyup Alt_L; xdotool keyup Control_L ;;
        *) echo "no window manager keys $1" >&2; return 2 ;;
    esac
}

# Alt+Tab (or Shift+Alt+Tab) until a window is the active one: Tab once
# while Alt is held, then, where that lands on another window (or on one
# that hands the focus on: a window blocked by a dialog gives it to the
# dialog), twice, then three times, each given 2 s to take effect. Adds each
# Tab pressed to `wm_presses`; false when the window never became active.
wm_presses=0
wm_switch_to()   # alt-tab|shift-alt-tab window
{
    local tabs
    for tabs in 1 2 3; do
        wm_keys "$1" "$tabs"
        wm_presses=$((wm_presses + tabs))
        for _ in $(seq 40); do [ "$(active_window)" = "$2" ] && return 0; sleep 0.05; done
    done
    return 1
}
# Ctrl+Alt+Right to the desktop beside (none of the windows there), then
# Ctrl+Alt+Left back: false when the switch did not show that desktop, or
# `window` was not the active one again after it (each given 2 s).
wm_desktop_away_and_back()   # window
{
    local start
    start="$(current_desktop)"
    wm_keys ctrl-alt-Right
    for _ in $(seq 40); do [ "$(current_desktop)" != "$start" ] && break; sleep 0.05; done
    [ "$(current_desktop)" != "$start" ] || return 1
    sleep 0.3
    wm_keys ctrl-alt-Left
    for _ in $(seq 40); do [ "$(current_desktop)" = "$start" ] && [ "$(active_window)" = "$1" ] && return 0; sleep 0.05; done
    return 1
}

# How often the window system's focus moves in two seconds of nothing done.
focus_moves_while_idle()
{
    local last now moves=0
    last="$(xdotool getwindowfocus 2>/dev/null || echo ?)"
    for _ in $(seq 20); do
        sleep 0.1
        now="$(xdotool getwindowfocus 2>/dev/null || echo ?)"
        [ "$now" = "$last" ] || moves=$((moves + 1))
        last="$now"
    done
    echo "$moves"
}

# The app that start_standalone started runs as gdb's child: it is looked for
# only among the processes this script started (below `app_pid`), never by
# name, so that no other run's app is touched. Sets `inferior` to the process
# whose program is `app_exe`, waiting up to 10 s; false when there is none.
descendants()
{
    local -a queue=("$1")
    local p c
    while [ ${#queue[@]} -gt 0 ]; do
        p="${queue[0]}"; queue=("${queue[@]:1}")
        for c in $(pgrep -P "$p" || true); do echo "$c"; queue+=("$c"); done
    done
}
find_inferior()
{
    local p
    for _ in $(seq 100); do
        for p in $(descendants "$app_pid"); do
            [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$app_exe" ] && { inferior="$p"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# Milliseconds as the seconds that sleep and read -t take.
ms_as_s() { printf '%d.%03d' $(( $1 / 1000 )) $(( $1 % 1000 )); }

# The standalone on a display of its own: Xvfb, which picks a free number
# itself so that several runs can go side by side, `screen` (WxH) large, at
# the niceness `x_nice` (default 0); openbox unless `wm` is none; then `app`
# with HOME at `home`, its standard error added to `log`; when the array
# `app_launcher` is set (a debugger, say) the app runs under it, and its
# standard output goes to `app_out` (default: discarded). Sets DISPLAY,
# `app_pid` and `main` (the app's window), adds what it starts to `pids`, and
# exits when the window never shows.
start_standalone()
{
    exec {displayfd}<> <(:)
    nice -n "${x_nice:-0}" Xvfb -displayfd "$displayfd" -screen 0 "${screen}x24" -nolisten tcp > /dev/null 2>&1 &
    pids+=($!)
    local number
    read -r -t 30 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 2; }
    export DISPLAY=":$number"

    if [ "$wm" = openbox ]; then
        openbox > /dev/null 2>&1 &
        pids+=($!)
        sleep 1
    fi

    mkdir -p "$home"
    HOME="$home" ${app_launcher[@]+"${app_launcher[@]}"} "$app" > "${app_out:-/dev/null}" 2>> "$log" &
    app_pid=$!
    pids+=($app_pid)

    main=""
    for _ in $(seq 300); do
        main="$(xdotool search --onlyvisible --name '^Kovra FM-1$' 2>/dev/null | head -1 || true)"
        [ -n "$main" ] && break
        sleep 0.1
    done
    [ -n "$main" ] || { echo "the standalone's window never showed" >&2; exit 1; }
    sleep 2
}
