# Shared by tools/run and tools/screenshot (sourced, not run): the built files of a tree
# and the local stand-in of the service. Messages begin with "$tool: ".

tool=${tool:-$(basename "$0")}

# Sets program, library and service_bin for the build tree $1; fails naming a missing file.
vantorel_files() {
  program="$1/bin/Vantorel"
  library="$1/bin/data/libapp.so"
  service_bin="$1/tools/localservice/vantorel-localservice"
  local f
  for f in "$program" "$library" "$service_bin"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "$tool: missing $f (build first)" >&2; return 1; }
  done
}

# Starts the local service on 127.0.0.1 (port $2, default a free one), logging to $1, and
# waits until it listens. Sets service_pid and endpoint (the base URL it reports).
start_local_service() {
  local log=$1 port=${2:-0}
  "$service_bin" --port "$port" >"$log" 2>&1 &
  service_pid=$!
  endpoint=""
  local _
  for _ in $(seq 1 100); do
    endpoint=$(sed -n 's/^LISTENING //p' "$log" | head -n1)
    [ -n "$endpoint" ] && return 0
    kill -0 "$service_pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  echo "$tool: the local service did not start" >&2
  return 1
}
