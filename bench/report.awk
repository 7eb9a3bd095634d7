# Turns the result lines of bench/run.sh ("ROW MODE bytes=... seconds=... cpu=... ... round=N")
# into the table: min/median/max per row and mode, the ratios of the medians, and the ratios of the
# runs of one round, which ran a minute or so apart. The user part of the CPU time is shown apart:
# it is the program's own work, while the system part (receiving and writing over loopback) is
# much the same for every row and varies most between runs.
function field(name,   i, kv) {
  for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == name) return kv[2] + 0 }
  return 0
}
function sort_values(a, n,   i, j, t) {
  for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
# "min/median/max" of a[1..n], which it sorts: the median is then a[int((n + 1) / 2)].
function min_median_max(a, n, format) {
  sort_values(a, n)
  return sprintf(format "/" format "/" format, a[1], a[int((n + 1) / 2)], a[n])
}
# "min/median/max" of the values stored under key; the median goes to medians[key].
function spread(store, key, format,   n, i, a, text) {
  n = count[key]
  for (i = 1; i <= n; ++i) a[i] = store[key, i]
  text = min_median_max(a, n, format)
  medians[key] = a[int((n + 1) / 2)]
  return text
}
# key's median CPU s/GB over reference's; "" when reference did not run.
function ratio_of_medians(key, reference) {
  return (reference in cpu) ? sprintf("%.2f", cpu[key] / cpu[reference]) : ""
}
# "min/median/max" of key's CPU s/GB over that of reference in the same round, over the rounds
# that ran both; "" when none did.
function ratio_in_rounds(key, reference,   r, n, a) {
  n = 0
  for (r = 1; r <= rounds; ++r) {
    if ((key, r) in in_round && (reference, r) in in_round && in_round[reference, r] > 0) a[++n] = in_round[key, r] / in_round[reference, r]
  }
  return n == 0 ? "" : min_median_max(a, n, "%.2f")
}
# "  / REFERENCE = RATIO", or nothing when there is no ratio.
function ratio_part(reference, ratio) {
  return ratio == "" ? "" : sprintf("  / %s = %s", reference, ratio)
}
{
  key = $1 " " $2
  if (!(key in count)) { order[++keys] = key; count[key] = 0 }
  n = ++count[key]
  secs = field("seconds")
  if ($1 ~ /realtime/) {
    first[key, n] = 100 * field("cpu") / secs
    second[key, n] = field("voluntary_switches") / secs
  } else {
    gb = field("bytes") / 1e9
    first[key, n] = field("cpu") / gb
    round = field("round")
    in_round[key, round] = first[key, n]
    if (round > rounds) rounds = round
    user[key, n] = field("user") / gb
    second[key, n] = field("bytes") / 1e6 / secs
  }
  rss[key, n] = field("rss_peak_kb") / 1024
  flat[key, n] = (field("rss_end_kb") - field("rss_quarter_kb")) / 1024
}
END {
  printf "%-26s %-22s %-22s %-22s %-20s %s\n", "row (output)", "CPU s/GB  min/med/max", "of it user s/GB", "MB/s  min/med/max",
         "peak RSS MiB", "RSS end - quarter MiB"
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    if (key ~ /realtime/) continue
    cost = spread(first, key, "%.2f")
    cpu[key] = medians[key]
    printf "%-26s %-22s %-22s %-22s %-20s %s\n", key, cost, spread(user, key, "%.2f"), spread(second, key, "%.0f"),
           spread(rss, key, "%.1f"), spread(flat, key, "%.1f")
  }
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    if (key !~ /realtime/) continue
    printf "\n%-26s %-22s %-22s %-20s %s\n", "real time, three PIDs", "CPU % of a core", "wake-ups/s", "peak RSS MiB", "RSS end - quarter MiB"
    printf "%-26s %-22s %-22s %-20s %s\n", key, spread(first, key, "%.2f"), spread(second, key, "%.1f"),
           spread(rss, key, "%.1f"), spread(flat, key, "%.1f")
  }
  # Each quorix row against the references of its output, by the medians and round by round.
  split("ffmpeg floor floor-writer", references, " ")
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    split(key, part, " ")
    if (part[1] !~ /^quorix/ || key ~ /realtime/) continue
    output = part[2] == "files" ? "files" : "pipe"
    by_medians[k] = by_rounds[k] = sprintf("  %-26s", key)
    for (i = 1; i <= 3; ++i) {
      reference = references[i] " " output
      by_medians[k] = by_medians[k] ratio_part(reference, ratio_of_medians(key, reference))
      by_rounds[k] = by_rounds[k] ratio_part(reference, ratio_in_rounds(key, reference))
    }
    if (part[1] == "quorix-ps-10pids") {
      reference = "quorix-ps " part[2]
      by_rounds[k] = by_rounds[k] ratio_part(reference, ratio_in_rounds(key, reference))
    }
  }
  printf "\nratios of the median CPU s/GB:\n"
  for (k = 1; k <= keys; ++k) if (k in by_medians) print by_medians[k]
  printf "\nratios within each round (min/median/max over the rounds):\n"
  for (k = 1; k <= keys; ++k) if (k in by_rounds) print by_rounds[k]
}
