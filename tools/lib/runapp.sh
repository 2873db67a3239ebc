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
# waits until it listens; with a folder $3 it also serves https with a test CA made there.
# Sets service_pid, endpoint (the base URL it reports) and verification_code (what its
# e-mail steps accept), and with $3 tls_endpoint and test_ca (the CA's PEM file); the
# https listener then also serves as the card processor (VANTOREL_CARD_PROCESSOR_URL,
# trusted through VANTOREL_EXTRA_CA_FILE).
start_local_service() {
  local log=$1 port=${2:-0} tls_dir=${3:-}
  local args=(--port "$port")
  [ -n "$tls_dir" ] && args+=(--tls-dir "$tls_dir")
  # Further arguments go to the service as they are (--hold-route ...).
  if [ $# -gt 3 ]; then args+=("${@:4}"); fi
  "$service_bin" "${args[@]}" >"$log" 2>&1 &
  service_pid=$!
  endpoint=""
  local _ tls
  for _ in $(seq 1 100); do
    endpoint=$(sed -n 's/^LISTENING //p' "$log" | head -n1)
    if [ -n "$endpoint" ]; then
      verification_code=$(sed -n 's/^CODE //p' "$log" | head -n1)
      tls=$(sed -n 's/^TLS //p' "$log" | head -n1)
      tls_endpoint=${tls%% *}
      test_ca=""
      [ -n "$tls" ] && test_ca=${tls#* }
      if [ -n "$tls_endpoint" ]; then
        export VANTOREL_CARD_PROCESSOR_URL="${tls_endpoint%/v1}" VANTOREL_EXTRA_CA_FILE="$test_ca"
      fi
      return 0
    fi
    kill -0 "$service_pid" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  echo "$tool: the local service did not start" >&2
  return 1
}

# The demo accounts the service in log $1 announced, one "name identifiers" a line (the
# user name and the e-mail address, whichever the account has).
demo_accounts() {
  awk '$1 == "ACCOUNT" { line = $2; for (i = 5; i <= NF; i++) line = line " " $i; print line }' "$1"
}

# Prints "token id" of the demo account $1 that the service in log $2 announced; fails
# naming the accounts there are.
demo_account() {
  local found
  found=$(awk -v name="$1" '$1 == "ACCOUNT" && $2 == name { print $3, $4; exit }' "$2")
  if [ -z "$found" ]; then
    echo "$tool: no demo account $1; there are: $(awk '$1 == "ACCOUNT" { printf "%s ", $2 }' "$2")" >&2
    return 1
  fi
  printf '%s\n' "$found"
}

# Starts an X display of its own, WxH ($1) at 24 bits, logging to $2: Xvfb picks a free
# number and writes it to a descriptor. Sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  local size=$1 log=$2 number_file _
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
  xvfb_pid=$!
  local display=""
  for _ in $(seq 1 100); do
    display=$(tr -dc '0-9' <"$number_file")
    [ -n "$display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$log" >&2; rm -f "$number_file"; return 1; }
    sleep 0.1
  done
  rm -f "$number_file"
  [ -n "$display" ] || { echo "$tool: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$display"
}

# A first launch's profile under $1: settings, session, caches and the runner's data
# folder all go there (exported as HOME and the XDG folders).
fresh_profile() {
  local profile=$1
  mkdir -p "$profile/home" "$profile/config" "$profile/data" "$profile/cache" "$profile/state" "$profile/runtime"
  chmod 700 "$profile/runtime"
  export HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
    XDG_CACHE_HOME="$profile/cache" XDG_STATE_HOME="$profile/state" XDG_RUNTIME_DIR="$profile/runtime"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
