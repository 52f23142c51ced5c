# Sourced by the scripts: runs a command with its output kept aside, and shows that output only
# when the command fails; a build the same way with its progress shown.
quiet() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# Runs a build like quiet, showing how far it is from ninja's "[n/N]" lines: one line updated in
# place on a terminal, otherwise a line at every tenth of the way.
with_progress() {
  local log pid status=0 step="" total="" done_steps shown_tenth=-1 tenth
  log=$(mktemp)
  "$@" >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    step=$(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)
    [[ -n "$step" ]] || continue
    done_steps=${step#[}
    done_steps=${done_steps%%/*}
    total=${step#*/}
    total=${total%]}
    if [[ -t 1 ]]; then
      printf '\r  %s steps' "$step"
    else
      tenth=$((done_steps * 10 / total))
      if ((tenth > shown_tenth)); then
        shown_tenth=$tenth
        echo "  $step steps"
      fi
    fi
  done
  wait "$pid" || status=$?
  [[ -t 1 && -n "$step" ]] && printf '\r  %s steps\n' "$step"
  if ((status != 0)); then
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$status"
}
