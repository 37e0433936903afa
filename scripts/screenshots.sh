#!/usr/bin/env bash
# Makes the README's pictures from the real program under a private Xvfb: the
# settings dialog with a few pictures and sounds listed, and the slide show in
# "Picture in a Picture" mode. Run it again whenever the windows change:
#   scripts/screenshots.sh            writes docs/settings.png and docs/slide-show.png
# $ORVALO names the program (default: the build's, built first when missing).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$here/docs

if [ -z "${ORVALO_SHOTS_INSIDE:-}" ]; then
  if [ -z "${ORVALO:-}" ]; then
    "$here/scripts/setup.sh" test >/dev/null
    ORVALO=${ORVALO_BUILD_DIR:-$here/build}/orvalo
  fi
  export ORVALO ORVALO_SHOTS_INSIDE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp -noreset" bash "$0" "$@"
fi

# The listed files live under a short, plain path, as a user's would.
demo=/tmp/orvalo-demo
rm -rf "$demo"
trap 'rm -rf "$demo"' EXIT
mkdir -p "$demo/config" "$demo/runtime" "$demo/Pictures" "$demo/Music"
chmod 700 "$demo/runtime"
export XDG_CONFIG_HOME=$demo/config XDG_RUNTIME_DIR=$demo/runtime SDL_AUDIODRIVER=dummy

# Pictures drawn here, the same at every run.
convert -size 640x480 gradient:'#1e3c72-#2a5298' \
  -fill '#f7b733' -draw 'circle 470,150 470,220' \
  -fill '#0b1a33' -draw 'polygon 0,480 180,260 330,400 460,300 640,480' \
  "$demo/Pictures/Evening hills.jpg"
convert -size 480x360 gradient:'#ff7e5f-#feb47b' \
  -fill '#ffffffb0' -draw 'circle 240,180 240,260' \
  "$demo/Pictures/Sunrise.jpg"
convert -size 400x300 gradient:'#43cea2-#185a9d' \
  -fill '#ffffff' -draw 'rectangle 60,200 340,230' \
  "$demo/Pictures/Lagoon.jpg"
: >"$demo/Music/Walk in the park.mid"
: >"$demo/Music/Rain.wav"

pictures=("$demo/Pictures/Evening hills.jpg" "$demo/Pictures/Sunrise.jpg" "$demo/Pictures/Lagoon.jpg")
sounds=("$demo/Music/Walk in the park.mid" "$demo/Music/Rain.wav")
{
  printf '[Options]\nSound=0\nSeq=1\nColor=4\nPicdis=3\nTime=1\nHeight=240\nWidth=320\n'
  echo "[JpegConfig]"
  for i in $(seq 1 200); do echo "Name$i=${pictures[$((i - 1))]:-Null}"; done
  echo "[WavConfig]"
  for i in $(seq 1 200); do echo "Name$i=${sounds[$((i - 1))]:-Null}"; done
} >"$XDG_CONFIG_HOME/orvalo23.ini"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Waits up to 10 s for a visible window titled exactly $1 and prints its id.
window_named() {
  local deadline=$(($(now_ms) + 10000)) id
  while [ "$(now_ms)" -lt $deadline ]; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && echo "$id" && return 0
    sleep 0.1
  done
  echo "no window '$1'" >&2
  return 1
}
# Takes screenshots of window $1 into $2 until two in a row are the same: the
# window has drawn its first frame.
settled_shot() {
  local deadline=$(($(now_ms) + 10000)) last="" sum
  while [ "$(now_ms)" -lt $deadline ]; do
    import -window "$1" "$2"
    sum=$(convert "$2" rgb:- | md5sum)
    [ "$sum" = "$last" ] && return 0
    last=$sum
    sleep 0.2
  done
  echo "window $1 never settled" >&2
  return 1
}
# The colour of pixel ($2, $3) of image $1, as six hex digits.
pixel_of() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}
# Writes image $1 to $2 as a small PNG.
small_png() {
  convert "$1" -resize "$3" -strip -colors 128 -define png:compression-level=9 "$2"
}

mkdir -p "$out"
"$ORVALO" /C >"$demo/settings.log" 2>&1 &
settings=$!
dialog=$(window_named "Orvalo Screensaver Settings")
settled_shot "$dialog" "$demo/settings-full.png"
small_png "$demo/settings-full.png" "$out/settings.png" 100%
kill -TERM "$settings"
wait "$settings" || true

"$ORVALO" /S >"$demo/show.log" 2>&1 &
show=$!
window_named tessivar >/dev/null
# Picture in a Picture: from the second tick on (16 s after the start) the first
# picture fills the screen behind the second.
deadline=$(($(now_ms) + 30000))
import -window root "$demo/screen.png"
until [ "$(pixel_of "$demo/screen.png" 5 5)" != 000000 ]; do
  [ "$(now_ms)" -lt $deadline ] || { echo "no backdrop after the second tick" >&2; exit 1; }
  sleep 0.2
  import -window root "$demo/screen.png"
done
small_png "$demo/screen.png" "$out/slide-show.png" 50%
xdotool key space
wait "$show" || true
echo "wrote $out/settings.png and $out/slide-show.png"
