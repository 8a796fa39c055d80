# Sourced by the end-to-end scripts of the SDL2 window: failing, a work directory cleaned up at
# exit with the X server and the program still running, and an X server of their own (Xvfb).
# The sourcing script sets kaldrix (the binary) first.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A binary built without SDL2 has no window to test (the script is skipped); one built with it
# names the library it loads when it opens its window.
require_window_build() {
  [ -x "$kaldrix" ] || fail "no kaldrix binary at $kaldrix"
  grep -q 'libSDL2-2\.0\.so\.0' "$kaldrix" || {
    echo "kaldrix is built without SDL2: no window"
    exit 77
  }
}

work=$(mktemp -d)
server=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb at 1280x1024 and sets display (":N"). The server picks a free display number and
# writes it once it accepts connections.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    grep -q . "$work/display" 2>/dev/null && break
    sleep 0.1
  done
  grep -q . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  display=":$(head -1 "$work/display")"
}

# The run in $rundir with its process in $program, on the X server that DISPLAY names.
screenshot() { import -window root -depth 8 "ppm:$1" || fail "no screenshot"; }
# True when a screenshot has more than black in it (the header is 17 bytes).
drawn() { [ "$(LC_ALL=C tr -d '\000' <"$1" | wc -c)" -gt 17 ]; }

# Waits until the shown picture has something in it and stops changing: the drawing is done and
# the program waits for its key (a key pressed while it draws is thrown away). Sets window.
wait_drawn() {
  screenshot "$rundir/a.ppm"
  for _ in $(seq 60); do
    sleep 0.5
    screenshot "$rundir/b.ppm"
    if drawn "$rundir/b.ppm" && cmp -s "$rundir/a.ppm" "$rundir/b.ppm"; then
      mv "$rundir/b.ppm" "$rundir/shown.ppm"
      # The window that shows it now: SDL may have made its window anew while it set up the
      # renderer, and the one found first may be gone.
      window=$(xdotool search --name '^KALDRIX' | tail -1)
      [ -n "$window" ] || fail "no window titled KALDRIX shows the picture"
      return
    fi
    mv "$rundir/b.ppm" "$rundir/a.ppm"
  done
  fail "the picture never appeared or never stopped changing"
}

# Presses and releases a key on the X server's keyboard, for the window under the pointer (the
# program's covers the screen). Not sent to the window by its id: the program may end on the
# press and its window be gone before the release, which xdotool then never sends, and the key
# stays down and repeats into the next program's window.
press() { xdotool key "$1"; }

# Waits for the program to end and gives its exit code.
finish() {
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "$1: kaldrix is still running"
  wait "$program"
  status=$?
  program=
}
