# A desktop of its own on an X server of its own, for a program whose window is to be seen as a
# user's desktop shows it (the window under Wine, the window started again and again), sourced by
# the scripts that need one: start_desktop starts an X server on a display number the server finds
# free itself (Xvfb -displayfd: no guess that another server may hold) and a window manager on it
# (openbox), waits until both are up, and exports DISPLAY; stop_desktop ends both, and whatever was
# started with note_pid. The screen is DESKTOP_WIDTH x DESKTOP_HEIGHT (set them before
# start_desktop for another size).
DESKTOP_WIDTH=1600
DESKTOP_HEIGHT=1000
desktop_pids=()

note_pid() { desktop_pids+=("$1"); }

start_desktop() {
  local log=$1 display displayfd
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 "${DESKTOP_WIDTH}x${DESKTOP_HEIGHT}x24" -nolisten tcp > "$log" 2>&1 &
  note_pid $!
  if ! read -r -t 30 -u "$displayfd" display; then
    echo "Xvfb did not start: $(cat "$log")" >&2
    return 1
  fi
  exec {displayfd}<&-
  export DISPLAY=:$display
  openbox --sm-disable >> "$log" 2>&1 &
  note_pid $!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start: $(cat "$log")" >&2
  return 1
}

stop_desktop() {
  local pid
  for pid in "${desktop_pids[@]}"; do
    kill "$pid" 2> /dev/null || true
  done
  for pid in "${desktop_pids[@]}"; do
    wait "$pid" 2> /dev/null || true
  done
  desktop_pids=()
}

# The window id of the first visible window whose title starts with $1, waiting up to $2 seconds.
wait_for_window() {
  local window
  for _ in $(seq $(($2 * 10))); do
    window=$(xdotool search --onlyvisible --name "^$1" 2> /dev/null | head -1 || true)
    if [[ -n $window ]]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
