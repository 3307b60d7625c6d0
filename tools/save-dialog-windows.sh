# Sourced by the scripts that drive the plug-in's save dialog under a virtual
# display: whether a window can be seen, and which window is the open dialog.
# Needs xdotool and x11-utils.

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
