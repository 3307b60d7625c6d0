# Sourced by the scripts that drive the plug-in's save dialog under a virtual
# display: whether a window can be seen, which window is the open dialog, and
# (for the standalone) starting it on a display of its own.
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
