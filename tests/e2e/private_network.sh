# Sourced first by a test that needs port 80 (before lib.sh): runs the test script again, with its
# arguments, in a private network namespace of its own with the loopback interface up. Where
# namespaces are not available the test is skipped (status 77).
if [ -z "${QUORIX_IN_NAMESPACE:-}" ]; then
  if ! unshare -rn true 2>/dev/null; then
    echo "network namespaces are not available here: skipped"
    exit 77
  fi
  exec unshare -rn env QUORIX_IN_NAMESPACE=1 bash -c 'ip link set lo up && exec bash "$0" "$@"' "$(readlink -f "$0")" "$@"
fi
