/*
 * Counts bytes and lost datagrams per PID across successive connections. Each tally keeps the sum
 * of closed connections apart from the counts of the open one: a look overwrites the latter, a
 * close folds them into the former. Tallies stay in command-line order while channels may be
 * fewer, so counts reach their tally through places_, which must match the channels before they
 * are looked at or closed.
 */
#include "app/reception_tally.h"

#include "input/cstream.h"

namespace {
constexpr int64_t kBitsPerByte = 8;
}

reception_tally::reception_tally(const int* pids, const language_code* languages, int count, bool udp) : udp_(udp) {
  tallies_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    tallies_[static_cast<size_t>(i)].pid = pids[i];
    tallies_[static_cast<size_t>(i)].language = languages[i].three_letter;
    places_.push_back(i);
  }
}

reception_tally::tally* reception_tally::of_channel(size_t i) {
  // Null for a channel without a place or a place without a tally; callers skip it.
  if (i >= places_.size()) return nullptr;
  const auto place = static_cast<size_t>(places_[i]);
  return place < tallies_.size() ? &tallies_[place] : nullptr;
}

void reception_tally::begin_rates(const std::vector<std::unique_ptr<CStream>>& channels) {
  looked_at_ = std::chrono::steady_clock::now();
  for (size_t i = 0; i < channels.size(); ++i) {
    if (tally* t = of_channel(i)) t->bytes_at_look = channels[i]->buffer().context.bytes_received();
  }
}

void reception_tally::look(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown) {
  const auto now = std::chrono::steady_clock::now();
  // Looks under a millisecond apart give 0 here, and the rate becomes 0 instead of a division by
  // zero. 250000 bytes in 1000 ms make 250000 * 8 / 1000 = 2000 kbit/s.
  const int64_t interval_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - looked_at_).count();
  looked_at_ = now;
  for (size_t i = 0; i < channels.size(); ++i) {
    tally* found = of_channel(i);
    if (found == nullptr) continue;
    tally& t = *found;
    t.stream_id = shown.stream_id(i);
    t.bytes_now = channels[i]->buffer().context.bytes_received();
    t.lost_now = channels[i]->stats().datagrams_lost.load(std::memory_order_relaxed);
    // bits per millisecond are kbit/s
    t.kbit_per_second = interval_ms > 0 ? static_cast<int>((t.bytes_now - t.bytes_at_look) * kBitsPerByte / interval_ms) : 0;
    t.bytes_at_look = t.bytes_now;
  }
}

void reception_tally::close(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown) {
  look(channels, shown);
  fold();
}

void reception_tally::close(const std::vector<stream_summary>& final_counts) {
  for (size_t i = 0; i < final_counts.size(); ++i) {
    tally* t = of_channel(i);
    if (t == nullptr) continue;
    t->stream_id = final_counts[i].stream_id;
    // The final counts cover the whole run, so the closed connections' share comes off before fold
    // adds it back: 5000 in all with 3000 before leaves 2000.
    t->bytes_now = final_counts[i].bytes_received - t->bytes_before;
    // A negative count means none was kept; taking it as 0 leaves lost_before unchanged.
    t->lost_now = final_counts[i].datagrams_lost >= 0 ? final_counts[i].datagrams_lost - t->lost_before : 0;
  }
  fold();
}

void reception_tally::fold() {
  for (tally& t : tallies_) {
    t.bytes_before += t.bytes_now;
    t.lost_before += t.lost_now;
    // Zeroed counts make a repeated fold add nothing, also for PIDs without a channel.
    t.bytes_now = t.lost_now = t.bytes_at_look = 0;
    t.kbit_per_second = 0;
  }
}

std::vector<stream_summary> reception_tally::earlier() const {
  std::vector<stream_summary> figures;
  for (const tally& t : tallies_) {
    stream_summary s;
    s.stream_id = t.stream_id;
    s.pid = t.pid;
    s.bytes_received = t.bytes_before;
    // -1 keeps "not counted" distinct from no losses.
    s.datagrams_lost = udp_ ? t.lost_before : -1;
    figures.push_back(s);
  }
  return figures;
}

std::vector<stream_status> reception_tally::streams() const {
  std::vector<stream_status> streams;
  for (const tally& t : tallies_) {
    stream_status s;
    s.pid = t.pid;
    s.stream_id = t.stream_id;
    s.kbit_per_second = t.kbit_per_second;
    s.bytes_received = t.bytes_before + t.bytes_now;
    s.datagrams_lost = udp_ ? t.lost_before + t.lost_now : -1;
    s.language = t.language;
    streams.push_back(s);
  }
  return streams;
}
