#!/usr/bin/env bash
# Holds Return down in the standalone's save dialog, as a musician leaning on
# the key would, under a virtual display with a window manager, and counts
# what the held key did: files written, Replace questions and save dialogs
# opened while it was down. Then presses Return anew and checks that this one
# answers the question, writing the file once. Run by hand, not by CI.
#
#   tools/held-key-check.sh [options]
#     --app PATH      the standalone (default: the Release build in build/)
#     --holds N       holds (default 20)
#     --hold MS       how long each hold lasts (default 1500); the X server
#                     repeats a held key after 660 ms, then every 40 ms
#     --new           type a new name for each hold instead of an existing one:
#                     the hold must then write that one file and nothing more
#     --key KEY       the key held, as xdotool names it (default Return;
#                     KP_Enter holds the keypad's Enter)
#     --wm openbox|none   window manager (default openbox)
#     --log FILE      the app's standard error goes there (default: discarded)
#
# A hold counts as clean when, over the hold and the half second after it,
# nothing but the first press acted: with an existing name no file was
# written, one Replace question opened and is still open, and no save dialog
# opened again; with a new name the one file was written, no question opened
# and no dialog opened again. Needs bash 5, Xvfb, xdotool, x11-utils,
# inotify-tools and, for --wm openbox, openbox.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
app="$root/build/KovraFM1_artefacts/Release/Standalone/Kovra FM-1"
holds=20 hold_ms=1500 fresh=0 key=Return wm=openbox log=/dev/null

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --holds) holds="$2"; shift 2 ;;
        --hold) hold_ms="$2"; shift 2 ;;
        --new) fresh=1; shift ;;
        --key) key="$2"; shift 2 ;;
        --wm) wm="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no standalone at $app" >&2; exit 2; }

work="$(mktemp -d)"
pids=()
cleanup()
{
    xdotool keyup "$key" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/tools/save-dialog-windows.sh"

home="$work/home"
folder="$home/Library/Audio/Presets/Drelvane/Kovra FM-1"
mkdir -p "$folder"
screen=1920x1200
start_standalone

eval "$(xdotool getwindowgeometry --shell "$main")"
save_x=$((X + 375)) save_y=$((Y + 87))

now_ms() { local t=${EPOCHREALTIME/./}; echo $(( t / 1000 )); }

# The windows of a name, mapped or not: a new one for each dialog opened.
windows_named() { xdotool search --name "$1" 2>/dev/null | sort -n || true; }
question_shown() { local id; for id in $(windows_named '^Replace Preset\?$'); do viewable "$id" && { echo "$id"; return 0; }; done; return 1; }

open_dialog()
{
    xdotool mousemove "$save_x" "$save_y" click 1
    local d=""
    for _ in $(seq 250); do d="$(dialog_mapped || true)"; [ -n "$d" ] && break; sleep 0.02; done
    [ -n "$d" ] || return 1
    sleep 0.4
    echo "$d"
}

# Every preset written in the preset folder, one line each: the writer fills a
# temporary file beside it and renames it into place.
inotifywait -m -q -e close_write -e moved_to --format '%e %f' "$folder" > "$work/writes" 2>/dev/null &
pids+=($!)
sleep 0.5
writes() { grep -v '_temp' "$work/writes" | grep -c . || true; }

# How many window ids of the second list the first lacks.
new_ids() { comm -13 <(printf '%s\n' $1 | sort -u) <(printf '%s\n' $2 | sort -u) | grep -c . || true; }

# The existing preset the holds type.
open_dialog > /dev/null || { echo "SAVE... opened no dialog" >&2; exit 1; }
xdotool type --delay 40 "Taken"
xdotool key Return
sleep 1
[ -f "$folder/Taken.kovra" ] || { echo "could not save the first preset" >&2; exit 1; }

clean=0 written_total=0 questions_total=0 reopened_total=0 answered=0
for i in $(seq "$holds"); do
    name=Taken
    [ "$fresh" = 1 ] && name="Fresh $i"
    dialog="$(open_dialog)" || { echo "hold $i: SAVE... opened no dialog" >&2; exit 1; }
    xdotool type --delay 40 "$name"
    sleep 0.2

    dialogs_before="$(windows_named '^Save Preset$')"
    questions_before="$(windows_named '^Replace Preset\?$')"
    w0=$(writes)

    # Held: watch the windows that open while the key is down and just after.
    xdotool keydown "$key"
    start=$(now_ms) released=0
    seen_dialogs="" seen_questions=""
    while [ $(( $(now_ms) - start )) -lt $(( hold_ms + 500 )) ]; do
        if [ "$released" = 0 ] && [ $(( $(now_ms) - start )) -ge "$hold_ms" ]; then
            xdotool keyup "$key"; released=1
        fi
        seen_dialogs+=" $(windows_named '^Save Preset$' | tr '\n' ' ')"
        seen_questions+=" $(windows_named '^Replace Preset\?$' | tr '\n' ' ')"
        sleep 0.01
    done
    w1=$(writes)

    reopened=$(new_ids "$dialogs_before" "$seen_dialogs")
    questions=$(new_ids "$questions_before" "$seen_questions")
    written=$((w1 - w0))
    open_question="$(question_shown || true)"
    still_dialog="$(dialog_mapped || true)"

    written_total=$((written_total + written))
    questions_total=$((questions_total + questions))
    reopened_total=$((reopened_total + reopened))

    if [ "$fresh" = 1 ]; then
        ok=$([ "$written" -ge 1 ] && [ -f "$folder/$name.kovra" ] && [ "$questions" = 0 ] && [ "$reopened" = 0 ] \
             && [ -z "$open_question" ] && [ -z "$still_dialog" ] && echo 1 || echo 0)
        echo "hold $i: \"$name\": writes $written, questions $questions, dialogs opened again $reopened, a window left open: ${open_question:-${still_dialog:-no}}"
    else
        ok=$([ "$written" = 0 ] && [ "$questions" = 1 ] && [ "$reopened" = 0 ] && [ -n "$open_question" ] && echo 1 || echo 0)
        echo -n "hold $i: \"$name\": writes $written, questions $questions, dialogs opened again $reopened, question open after the hold: $([ -n "$open_question" ] && echo yes || echo no)"

        # A fresh Return answers the question: the file is written, once.
        if [ -n "$open_question" ]; then
            w2=$(writes)
            xdotool key Return
            for _ in $(seq 150); do viewable "$open_question" || break; sleep 0.02; done
            sleep 0.5
            w3=$(writes)
            if ! viewable "$open_question" && [ $((w3 - w2)) -ge 1 ] && [ -z "$(dialog_mapped || true)" ] && [ -z "$(question_shown || true)" ]; then
                answered=$((answered + 1))
                echo ", a fresh Return answered it (writes $((w3 - w2)))"
            else
                ok=0
                echo ", a fresh Return did not answer it as it should (writes $((w3 - w2)))"
            fi
        else
            echo
        fi
    fi
    [ "$ok" = 1 ] && clean=$((clean + 1))

    # Anything left open goes before the next hold.
    for _ in 1 2 3 4; do
        [ -n "$(dialog_mapped || true)$(question_shown || true)" ] || break
        xdotool key Escape; sleep 0.4
    done
    kill -0 "$app_pid" 2>/dev/null || { echo "the standalone ended" >&2; exit 1; }
done

echo "holds: $holds of ${hold_ms} ms on $([ "$fresh" = 1 ] && echo "new names" || echo "an existing name") ($key, wm $wm): clean $clean"
echo "  while held: file events $written_total, questions opened $questions_total, dialogs opened again $reopened_total"
[ "$fresh" = 1 ] || echo "  questions answered by a fresh Return: $answered of $holds"
[ "$clean" -eq "$holds" ]
