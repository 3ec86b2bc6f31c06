# ctest-brief.awk - ctest's console report rewritten to fit `width` columns (scripts/run-ctest).
#
# Result lines ("N/M Test #K: NAME .....   Passed    0.01 sec") become "N/M Passed 0.01 s NAME",
# a name too long for the line (a parameterised test's has spaces and its parameter's bytes)
# continuing on the next at a '.', '/', '_' or ' '. "Start" lines are
# dropped; any other line passes through unchanged, so a failing test's output stays whole.
# The closing lists are held back until ctest has ended and written its LastTest.log, then
# printed in ctest's order, each skipped test with the reason its output gave (GoogleTest's
# "Skipped" message).

# Prints `head` then `name`, breaking the name where it would pass the width. The rest goes
# on under the name when it fits there, else from column `under` (0: always under the name).
function emit(head, name, under,    indent, room, cut, i, c) {
  indent = length(head) + 1
  if (under == 0) under = indent
  while (length(head) + 1 + length(name) > width) {
    room = width - length(head) - 1
    cut = 0
    for (i = room; i > 0; i--) {
      c = substr(name, i, 1)
      if (c == "." || c == "/" || c == "_" || c == " ") { cut = i; break }
    }
    if (cut == 0) cut = room
    if (cut < 1) { print head; head = ""; break }
    print head " " substr(name, 1, cut)
    name = substr(name, cut + 1)
    head = sprintf("%*s", (indent + length(name) <= width ? indent : under) - 1, "")
  }
  print head " " name
  fflush()
}

# Folds a reason to the width, indented by seven.
function emit_reason(text,    line, n, i, words) {
  n = split(text, words, " ")
  line = "      "
  for (i = 1; i <= n; i++) {
    if (length(line) > 6 && length(line) + 1 + length(words[i]) > width) {
      print line
      line = "      "
    }
    line = line " " words[i]
  }
  if (length(line) > 6) print line
}

# Each skipped test's reason from ctest's log of the whole run.
function read_reasons(path,    line, name, taking, text) {
  taking = 0
  while ((getline line < path) > 0) {
    if (line ~ /^[0-9]+\/[0-9]+ Test: /) {
      name = line
      sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
      taking = 0
    } else if (line ~ /: Skipped$/ && !(name in reason)) {
      taking = 1
      text = ""
    } else if (taking && line ~ /^\[  SKIPPED \]/) {
      reason[name] = text
      taking = 0
    } else if (taking) {
      text = text (text == "" ? "" : " ") line
    }
  }
  close(path)
}

/^Test project / { project = substr($0, 14) }

/^ *Start +[0-9]+: / { next }

/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
  counter = $1
  # Counts as wide as "M/M", so the columns stay put for the whole run.
  total = counter
  sub(/^[0-9]+\//, "", total)
  count_width = 2 * length(total) + 1
  rest = $0
  sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", rest)
  seconds = ""
  if (match(rest, / +[0-9.]+ sec$/)) {
    seconds = substr(rest, RSTART, RLENGTH)
    rest = substr(rest, 1, RSTART - 1)
    sub(/^ +/, "", seconds)
    sub(/ sec$/, " s", seconds)
  }
  # The name ends where ctest's padding, the last run of dots after a space, begins.
  name = rest
  outcome = ""
  for (at = 0; match(substr(rest, at + 1), / \.+ */); at += RSTART + RLENGTH - 1) {
    name = substr(rest, 1, at + RSTART - 1)
    outcome = substr(rest, at + RSTART + RLENGTH)
  }
  if (outcome == "***Skipped") outcome = "Skipped"
  # "Subprocess aborted***Exception:" and the like: the kind of end, marked as a failure.
  if (outcome ~ /.\*\*\*Exception:$/) {
    outcome = "***" substr(outcome, 1, index(outcome, "***") - 1)
  }
  emit(sprintf("%*s %-9s %8s", count_width, counter, outcome, seconds), name, count_width + 2)
  next
}

# From its closing lists on, ctest only sums up: held back and printed at the end.
/^The following tests (did not run|FAILED):/ { holding = 1 }
holding { held[++held_count] = $0; next }

{ print; fflush() }

END {
  if (held_count == 0) exit
  if (project != "") read_reasons(project "/Testing/Temporary/LastTest.log")
  for (k = 1; k <= held_count; k++) {
    entry = held[k]
    if (entry !~ /^\t/) {
      print entry
      continue
    }
    sub(/^\t */, "", entry)
    emit("  ", entry, 7)
    if (entry !~ / \(Skipped\)$/) continue
    name = entry
    sub(/^[0-9]+ - /, "", name)
    sub(/ \(Skipped\)$/, "", name)
    if (name in reason) {
      emit_reason(reason[name] == "" ? "(it gave no reason)" : reason[name])
    } else {
      emit_reason("(no reason found in its output)")
    }
  }
}
