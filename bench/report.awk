# Turns the result lines of bench/run.sh ("ROW MODE bytes=... seconds=... cpu=... ... round=N")
# into the table: min/median/max per row and mode, the ratios of the medians, and the ratios of the
# runs of one round, which ran a minute or so apart. The user part of the CPU time is shown apart:
# it is the program's own work, while the system part (receiving and writing over loopback) is
# much the same for every row and varies most between runs.
function field(name,   i, kv) {
  for (i = 3; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == name) return kv[2] + 0 }
  return 0
}
# "min/median/max" of key's CPU s/GB over that of reference in the same round, over the rounds
# that ran both; "" when none did.
function paired(key, reference,   r, n, a, median) {
  n = 0
  for (r = 1; r <= rounds; ++r) {
    if ((key, r) in in_round && (reference, r) in in_round && in_round[reference, r] > 0) a[++n] = in_round[key, r] / in_round[reference, r]
  }
  if (n == 0) return ""
  sort_values(a, n)
  return sprintf("%.2f/%.2f/%.2f", a[1], a[int((n + 1) / 2)], a[n])
}
function sort_values(a, n,   i, j, t) {
  for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
}
# "min/median/max" of the values stored under key; the median goes to medians[key].
function spread(store, key, format,   n, i, a) {
  n = count[key]
  for (i = 1; i <= n; ++i) a[i] = store[key, i]
  sort_values(a, n)
  medians[key] = a[int((n + 1) / 2)]
  return sprintf(format "/" format "/" format, a[1], medians[key], a[n])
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
  printf "\nratios of the median CPU s/GB:\n"
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    split(key, part, " ")
    if (part[1] !~ /^quorix/ || key ~ /realtime/) continue
    reference = part[2] == "files" ? "files" : "pipe"
    line = sprintf("  %-26s", key)
    if (("ffmpeg " reference) in cpu) line = line sprintf("  / ffmpeg %s = %.2f", reference, cpu[key] / cpu["ffmpeg " reference])
    if (("floor " reference) in cpu) line = line sprintf("  / floor %s = %.2f", reference, cpu[key] / cpu["floor " reference])
    if (("floor-writer " reference) in cpu) {
      line = line sprintf("  / floor-writer %s = %.2f", reference, cpu[key] / cpu["floor-writer " reference])
    }
    print line
  }
  printf "\nratios within each round (min/median/max over the rounds):\n"
  for (k = 1; k <= keys; ++k) {
    key = order[k]
    split(key, part, " ")
    if (part[1] !~ /^quorix/ || key ~ /realtime/) continue
    reference = part[2] == "files" ? "files" : "pipe"
    line = sprintf("  %-26s", key)
    split("ffmpeg floor floor-writer", references, " ")
    for (i = 1; i <= 3; ++i) {
      ratio = paired(key, references[i] " " reference)
      if (ratio != "") line = line sprintf("  / %s %s = %s", references[i], reference, ratio)
    }
    if (part[1] == "quorix-ps-10pids") line = line sprintf("  / quorix-ps %s = %s", part[2], paired(key, "quorix-ps " part[2]))
    print line
  }
}
