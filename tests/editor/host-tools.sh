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
