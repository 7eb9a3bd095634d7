# Sourced by the bench scripts: they signal only their own children, and only while those still
# run. An ended child has been reaped by the shell, and its id may belong to another process by now.

# child_running PID: PID is a child of this shell that still runs (or is stopped).
child_running() {
  local listing pid
  listing=$(mktemp)
  { jobs -rp; jobs -sp; } > "$listing"
  while read -r pid; do
    if [ "$pid" = "$1" ]; then
      rm -f "$listing"
      return 0
    fi
  done < "$listing"
  rm -f "$listing"
  return 1
}

# signal_child SIGNAL PID: sends SIGNAL to PID while it is a running child of this shell.
signal_child() {
  child_running "$2" || return 0
  kill -s "$1" "$2" 2>/dev/null || true
}
