# The verdict of tools/test.sh, sourced by it: the counts of every stage, from ctest's summary line
# and from the lines tools/fuzz.sh prints, and the closing line "N passed, N failed".
passed=0
failed=0
skipped=0
problems=()

# count_ctest LOG STATUS STAGE: adds the counts of ctest's summary in LOG.
count_ctest() {
  local log=$1 status=$2 stage=$3 summary total failures not_run
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$' "$log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    failed=$((failed + 1))
    problems+=("$stage: no test summary (status $status)")
    return
  fi
  failures=$(sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/' <<< "$summary")
  total=$(sed -E 's/.* out of ([0-9]+)$/\1/' <<< "$summary")
  # Tests that did not run (skipped where a facility is missing) are neither passed nor failed.
  not_run=$(sed -n '/^The following tests did not run:/,/^[^[:space:]]/p' "$log" | grep -cE '\((Skipped|Disabled)\)$' || true)
  passed=$((passed + total - failures - not_run))
  failed=$((failed + failures))
  skipped=$((skipped + not_run))
  [ "$failures" -eq 0 ] || problems+=("$stage: $failures failed")
  if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ]; then
    failed=$((failed + 1))
    problems+=("$stage: ended with status $status")
  fi
}

# count_fuzz LOG STATUS: one test per fuzz target, from the lines tools/fuzz.sh prints.
count_fuzz() {
  local log=$1 status=$2 ok faults
  ok=$(grep -cE '^fuzz [a-z_0-9]+: [0-9?]+ executions' "$log" || true)
  faults=$(grep -cE '^fuzz [a-z_0-9]+: FAULT' "$log" || true)
  passed=$((passed + ok))
  failed=$((failed + faults))
  [ "$faults" -eq 0 ] || problems+=("fuzz: $faults targets found a fault")
  if [ "$status" -ne 0 ] && [ "$faults" -eq 0 ]; then
    failed=$((failed + 1))
    problems+=("fuzz: ended with status $status")
  fi
}

# print_verdict: what went wrong, the skipped tests, then "N passed, N failed"; fails when anything
# failed.
print_verdict() {
  local problem
  for problem in "${problems[@]}"; do echo "$problem"; done
  [ "$skipped" -eq 0 ] || echo "$skipped skipped (not counted)"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
