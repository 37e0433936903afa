# A listed folder of nested folders under a real X server: its pictures are shown
# in natural path order ("2023/9" before "2023/10"), a hidden folder's are not, and
# a picture listed after the folder follows its last one.
source "$ORVALO_SOURCE_DIR/tests/e2e/lib.sh"
e2e_under_xvfb 1024x768 "$@"

library="$E2E_TMP/library"
mkdir -p "$library/.hidden" "$library/2023/9" "$library/2023/10"
convert -size 64x48 xc:'#0000ff' -quality 95 "$library/.hidden/a.jpg"
convert -size 64x48 xc:'#00ff00' -quality 95 "$library/2023/10/a.jpg"
convert -size 100x50 xc:'#ff0000' BMP3:"$library/2023/9/z.bmp"
echo "notes" >"$library/2023/9/notes.txt"
convert -size 64x48 xc:'#ffff00' BMP3:"$E2E_TMP/after.bmp"

PICTURES=("$library/" "$E2E_TMP/after.bmp")
OPTIONS=$'Sound=0\nSeq=1\nPicdis=1\nTime=1' write_listing
shot="$E2E_TMP/shot.png"
start_orvalo /S
wait_for_window tessivar >/dev/null || e2e_fail "no saver window"

# Ticks come 1 s after the start, then every 15 s.
e2e_log "first tick: 2023/9/z.bmp"
wait_for_pixel "$shot" 512 384 FF0000 6 5
e2e_log "second tick: 2023/10/a.jpg"
wait_for_pixel "$shot" 512 384 00FF00 6 20
e2e_log "third tick: the picture listed after the folder"
wait_for_pixel "$shot" 512 384 FFFF00 6 20
xdotool key space
expect_exit_zero "$ORVALO_PID" 3
echo "ok"
