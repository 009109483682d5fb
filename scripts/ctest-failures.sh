#!/usr/bin/env bash
# Prints what each test of the last ctest run in BUILD_FOLDER that failed printed, from ctest's
# own log of the run, then one line a test saying which of its cases failed (Google Test's
# "[  FAILED  ]" lines) or, when it printed none, in which case it stopped (a crash, or ctest's
# time limit). Prints nothing when every test passed. Usage: ctest-failures.sh BUILD_FOLDER
set -euo pipefail
log=$1/Testing/Temporary/LastTest.log
[[ -f $log ]] || { echo "ctest-failures: no ctest log at $log" >&2; exit 1; }
# A test's section of the log: "N/M Testing: NAME", its command, "Output:" and a rule, what it
# printed, "<end of output>", its time, a rule and "Test Passed." or "Test Failed.".
awk '
  function flush() {
    if (failed) {
      printf "======== %s (%s) ========\n%s", name, took, text
      summary = summary sprintf("  %s: %s\n", name, why())
    }
    name = ""; text = ""; failed = 0; printing = 0; cases = ""; running = ""
  }
  function why() {
    if (cases != "") return "failed " substr(cases, 3)
    if (running != "") return "stopped in " running " (a crash or the time limit)"
    return "no case failed, yet it ended badly (its exit status, a crash or the time limit)"
  }
  /^[0-9]+\/[0-9]+ Testing: / { flush(); name = substr($0, index($0, ": ") + 2); next }
  name == "" { next }
  /^Output:$/ && !printing { printing = 1; getline; next }
  printing && /^<end of output>$/ { printing = 0; next }
  printing {
    text = text $0 "\n"
    if ($0 ~ /^\[ RUN      \] /) running = substr($0, 14)
    if ($0 ~ /^\[       OK \] /) running = ""
    if ($0 ~ /^\[  FAILED  \] [^ ,]+(, where .*)? \([0-9]+ ms\)$/) {
      running = ""
      test = substr($0, 14); sub(/[ ,].*/, "", test)
      if (index(cases ", ", ", " test ", ") == 0) cases = cases ", " test
    }
    next
  }
  /^Test time = / { took = $0; sub(/^Test time = +/, "", took) }
  /^Test Failed\.$/ { failed = 1 }
  END {
    flush()
    if (summary != "") printf "The tests that failed:\n%s", summary
  }' "$log"
