# Shared by the host checks and scripts/editor-cost.sh: a host's processes, and what a screenshot
# of its editor shows.

# The process and every process below it, deepest last.
descendants() {
    local pid
    for pid in $(pgrep -P "$1"); do
        echo "$pid"
        descendants "$pid"
    done
}

# Whether a screenshot shows a drawn page: a drawn page has hundreds of colours, a blank or
# half-made window only a few.
page_drawn() {
    (( $(convert "$1" -format '%k' info: 2>/dev/null || echo 0) > 400 ))
}

# Where "Exportar WAV" is: the largest block filled with the accent colour in the lower half of the
# window (the lit segment buttons there are smaller; thin accent lines and text are worn away
# first). Prints its left edge, top, width, height, window-relative: "X Y W H".
find_export_button() {
    local png=$1 width height
    read -r width height < <(identify -format '%w %h\n' "$png")
    convert "$png" -crop "${width}x$((height / 2))+0+$((height / 2))" +repage \
        -fuzz 6% -fill white -opaque '#E879F9' -fill black +opaque white -morphology Erode Square:3 \
        -define connected-components:verbose=true -define connected-components:area-threshold=200 \
        -connected-components 8 null: 2>/dev/null \
        | awk -v top=$((height / 2)) '/srgb\(255,255,255\)/ && $4 > best { best = $4; box = $2 }
              END { if (!box) exit 1; split(box, p, /[x+]/); print p[3], p[4] + top, p[1], p[2] }'
}

# The web view's window: a child of the host's window, drawn by the web view helper, a process
# below the host's. Prints nothing while there is none.
page_window() {
    local pid window
    for pid in $(descendants "$1"); do
        for window in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            xwininfo -id "$window" | awk -v id="$window" '/Width:/ { if ($2 > 100) print id }'
        done
    done | head -n1
}

# The screen position of the top left corner of the page a host shows. "X Y".
page_origin() {
    local window
    window=$(page_window "$1")
    [[ -n $window ]] && xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }'
}

# The top-level window that holds a window, with the window manager's frame: what the host's
# window takes on the screen.
top_level_window() {
    local window=$1 parent
    while parent=$(xwininfo -tree -id "$window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p') \
          && [[ -n $parent && $parent != 0x0 ]] && ! xwininfo -id "$parent" | grep -q '(the root window)'; do
        window=$parent
    done
    echo "$window"
}

top_level_height() {
    xwininfo -id "$(top_level_window "$1")" | awk '/Height:/ { print $2 }'
}
