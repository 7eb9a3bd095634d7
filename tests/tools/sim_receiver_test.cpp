// Black-box tests of quorix-sim: it runs as a child process and the tests
// talk to it as the recorder would, checking what arrives against their
// own reading of the sample transport stream.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "sim_client.h"
#include "sim_process.h"
#include "ts_reference.h"

namespace simtest {
namespace {

using namespace std::string_literals;

constexpr std::uint16_t kVideoPid = 0x1ff;
constexpr std::uint16_t kMp2Pid = 0x200;
constexpr std::uint16_t kAc3Pid = 0x201;
constexpr std::size_t kMaxAudioPesLength = 9000;
constexpr std::uint64_t kSampleRoundLength = 192 * 3600;  // 7.68 s: 192 frames of 25 fps video
// The number sits in the last four bytes of a datagram, behind the payload, high byte first;
// sequence_of() reads it.
constexpr std::size_t kSequenceNumberSize = 4;
// Two bytes cannot hold a sequence number, so the size alone tells a short datagram from one of
// the stream, which is longer than four bytes.
constexpr std::size_t kShortDatagramSize = 2;
constexpr const char* kReply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nok\n";

// The reassembly runs once, on the first call, and later calls in the same process share its
// result. The reference is const, so one test cannot change what another compares with.
const std::map<std::uint16_t, PidReference>& sample() {
  static const auto pids = reassemble_pids(read_ts_file(QUORIX_SAMPLE_TS));
  return pids;
}

// at() throws when the sample lacks the PID, so a wrong sample fails the test instead of being
// compared as an empty stream.
const Bytes& sample_bytes(std::uint16_t pid) { return sample().at(pid).bytes; }

// Asking for more than there is gives the whole buffer: n = 5000 on 3000 bytes copies 3000.
Bytes prefix(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}

// A short message instead of megabytes of gtest diff.
std::string difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "";
  // With both ends given, mismatch stops at the end of the shorter buffer. If one buffer is the
  // beginning of the other, the offset reported is the shorter size: 100 bytes got of 120 wanted
  // give a first difference at 100.
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) +
         ", first difference at " + std::to_string(g - got.begin());
}

// Also serves as a gtest parameter name, which may hold only letters, digits and underscores:
// 0x1ff becomes pid_1ff. The longest result, pid_ffff, fits the buffer with its terminator.
std::string hex_name(std::uint16_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "pid_%x", static_cast<unsigned>(pid));
  return text;
}

bool is_audio(std::uint16_t pid) { return pid != kVideoPid; }

// ---------------------------------------------------------------- sample

TEST(SimSample, HoldsVideoMp2AndAc3OnTheirPids) {
  const auto& pids = sample();
  ASSERT_EQ(pids.size(), 3u);
  // Byte 3 of a PES packet, right after the start code prefix 00 00 01, is the stream id: 0xe0 is
  // video, 0xc0 MPEG audio and 0xbd private stream 1, which carries AC-3 here.
  EXPECT_EQ(sample_bytes(kVideoPid).at(3), 0xe0);
  EXPECT_EQ(sample_bytes(kMp2Pid).at(3), 0xc0);
  EXPECT_EQ(sample_bytes(kAc3Pid).at(3), 0xbd);
  for (const auto pid : {kMp2Pid, kAc3Pid}) {
    const LengthWalk walk = walk_pes_lengths(sample_bytes(pid));
    EXPECT_EQ(walk.problem, "") << hex_name(pid);
    EXPECT_LE(*std::max_element(walk.lengths.begin(), walk.lengths.end()), kMaxAudioPesLength);
  }
  const PidReference& video = pids.at(kVideoPid);
  // A video PES packet in a transport stream may declare length 0, meaning unbounded. The sample's
  // do, so other tests find video packets by pes_starts and follow the length fields for audio and
  // subtitles only.
  for (const std::size_t start : video.pes_starts) {
    EXPECT_EQ(pes_packet_length_at(video.bytes, start), 0u) << "video PES at " << start;
  }
  // The loop tests add this round length to the time stamps, so a sample of another duration is
  // caught here first.
  EXPECT_EQ(video_round_length(video), kSampleRoundLength);
}

// ------------------------------------------------------------ TCP stream

class SimTcpStream : public testing::TestWithParam<std::uint16_t> {};

TEST_P(SimTcpStream, ServesExactlyThePesBytesOfThePid) {
  const std::uint16_t pid = GetParam();
  SimProcess sim({"--speed", "0"});
  const Received got = fetch(sim.stream_port(), stream_request(pid));
  EXPECT_TRUE(got.closed) << "the stream ends with the file";
  // Stops the test on a tiny reply, since the next line copies three bytes without a check of its
  // own.
  ASSERT_GE(got.bytes.size(), 4u);
  EXPECT_EQ(Bytes(got.bytes.begin(), got.bytes.begin() + 3), (Bytes{0x00, 0x00, 0x01}));
  EXPECT_EQ(difference(got.bytes, sample_bytes(pid)), "");
  // Video packets declare length 0, so there is no chain of lengths to follow for them.
  if (is_audio(pid)) {
    EXPECT_EQ(walk_pes_lengths(got.bytes).problem, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Pids, SimTcpStream, testing::Values(kVideoPid, kMp2Pid, kAc3Pid),
                         [](const auto& info) { return hex_name(info.param); });

TEST(SimTcpStream, ClientsAtOnceEachGetTheirWholeStreamWhileOneDoesNotRead) {
  SimProcess sim({"--speed", "0"});
  // Never read: its session must block alone, not the others.
  const UniqueFd idle = connect_tcp(sim.stream_port());
  send_text(idle.get(), stream_request(kVideoPid));

  // MP2 is listed twice so that two clients read the same PID at the same time.
  const std::vector<std::uint16_t> pids = {kVideoPid, kMp2Pid, kAc3Pid, kMp2Pid};
  // Sized before the threads start: each thread writes its own element, so no lock is needed and
  // nothing is moved by a growing vector.
  std::vector<Received> results(pids.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    // The index is captured by value because the loop goes on changing i while the thread runs;
    // the vectors and sim are shared by reference and outlive the join below.
    readers.emplace_back([&, i] { results[i] = fetch(sim.stream_port(), stream_request(pids[i])); });
  }
  // The results may be read only after the joins, which also order the threads' writes before the
  // checks.
  for (auto& reader : readers) reader.join();
  for (std::size_t i = 0; i < pids.size(); ++i) {
    EXPECT_TRUE(results[i].closed) << hex_name(pids[i]);
    EXPECT_EQ(difference(results[i].bytes, sample_bytes(pids[i])), "") << hex_name(pids[i]);
  }
}

struct RequestForm {
  const char* name;
  std::uint16_t pid;
  std::vector<std::string> pieces;  // sent one after another
};

// gtest prints a parameter through this overload; without it a failure would show the struct as
// raw bytes.
void PrintTo(const RequestForm& c, std::ostream* os) { *os << c.name; }

class SimRequestForm : public testing::TestWithParam<RequestForm> {};

TEST_P(SimRequestForm, IsServed) {
  SimProcess sim({"--speed", "0"});
  // Connects and sends by hand because fetch() takes the request as one string, while a form here
  // may be several pieces.
  const UniqueFd fd = connect_tcp(sim.stream_port());
  for (const auto& piece : GetParam().pieces) {
    send_text(fd.get(), piece);
    // TCP keeps no message borders. The pause gives the simulator time to read one piece before
    // the next is sent, so the in_pieces form is likely to reach it as several reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const Received got = read_until_closed(fd.get());
  EXPECT_EQ(difference(got.bytes, sample_bytes(GetParam().pid)), "");
}

// Hex digits may be upper case and one leading zero is accepted; five digits (00200) are refused
// in BadRequestsAreClosedWithNothingSent. The in_pieces form is cut inside the method, inside the
// PID and twice inside the closing blank line, the places where a parser must carry state between
// reads.
INSTANTIATE_TEST_SUITE_P(
    Forms, SimRequestForm,
    testing::Values(
        RequestForm{"http10", kMp2Pid, {"GET /200 HTTP/1.0\r\n\r\n"}},
        RequestForm{"http11_with_headers", kAc3Pid,
                    {"GET /201 HTTP/1.1\r\nHost: receiver\r\nUser-Agent: t\r\n\r\n"}},
        RequestForm{"upper_case_hex", kVideoPid, {"GET /1FF HTTP/1.0\r\n\r\n"}},
        RequestForm{"leading_zero", kMp2Pid, {"GET /0200 HTTP/1.0\r\n\r\n"}},
        RequestForm{"in_pieces", kMp2Pid, {"GE", "T /20", "0 HTTP/1.0\r", "\n\r", "\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadRequest {
  const char* name;
  std::string bytes;
  bool then_half_close;  // the client ends its side after sending
};

TEST(SimRejects, BadRequestsAreClosedWithNothingSent) {
  // A PID has 13 bits, so 1fff is the largest that exists and 2000 is one too many. The binary
  // case needs the s suffix: a plain literal would end at its first zero byte. The oversized cases
  // differ in whether the blank line follows, so a request can be too long with or without being
  // finished.
  const std::vector<BadRequest> cases = {
      {"unknown_pid", "GET /123 HTTP/1.0\r\n\r\n", false},
      {"null_pid", "GET /1fff HTTP/1.0\r\n\r\n", false},
      {"pid_too_large", "GET /2000 HTTP/1.0\r\n\r\n", false},
      {"pid_not_hex", "GET /xyz HTTP/1.0\r\n\r\n", false},
      {"pid_too_long", "GET /00200 HTTP/1.0\r\n\r\n", false},
      {"no_pid", "GET / HTTP/1.0\r\n\r\n", false},
      {"post", "POST /200 HTTP/1.0\r\n\r\n", false},
      {"port_not_number", "GET /200,abc HTTP/1.0\r\n\r\n", false},
      {"port_zero", "GET /200,0 HTTP/1.0\r\n\r\n", false},
      {"port_too_large", "GET /200,70000 HTTP/1.0\r\n\r\n", false},
      {"no_version", "GET /200\r\n\r\n", false},
      {"http2", "GET /200 HTTP/2.0\r\n\r\n", false},
      {"empty", "\r\n\r\n", false},
      {"binary", "\x00\x01\xff\x47GET /200\x00 HTTP/1.0\r\n\r\n"s, false},
      {"oversized_no_end", "GET /200 HTTP/1.0\r\n" + std::string(3000, 'x'), false},
      {"oversized_with_end", "GET /200 HTTP/1.0\r\nX-Pad: " + std::string(1100, 'a') + "\r\n\r\n",
       false},
      {"closed_before_end", "GET /200 HTTP/1.0\r\n", true},
  };
  // One simulator takes the whole list, so a bad request that upset it would also show in the
  // cases after it and in the good request at the end.
  SimProcess sim({"--speed", "0"});
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.name);
    const UniqueFd fd = connect_tcp(sim.stream_port());
    send_text(fd.get(), bad.bytes);
    // SHUT_WR ends the client's sending side only. The receiving side stays open, so the test can
    // still see whether bytes arrive before the close.
    if (bad.then_half_close) ::shutdown(fd.get(), SHUT_WR);
    const Received got = read_until_closed(fd.get());
    // Both checks are needed: zero bytes alone would also fit a connection left open until the
    // read limit.
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes.size(), 0u);
  }
  // Still serving after all that.
  EXPECT_EQ(difference(fetch(sim.stream_port(), stream_request(kMp2Pid)).bytes,
                       sample_bytes(kMp2Pid)),
            "");
  // Belongs to the first case and shows that the PID was parsed as hex and looked up, not refused
  // for its form.
  EXPECT_NE(sim.event_log().find("unknown PID 0x123"), std::string::npos);
}

// The client keeps its side open here, unlike closed_before_end above, so the simulator has to end
// the wait by itself and within kReadLimit.
TEST(SimRejects, RequestThatNeverEndsIsClosedWithNothingSent) {
  SimProcess sim({"--speed", "0"});
  const UniqueFd fd = connect_tcp(sim.stream_port());
  send_text(fd.get(), "GET /200 HTTP/1.0\r\n");
  const Received got = read_until_closed(fd.get());
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.bytes.size(), 0u);
  EXPECT_NE(sim.event_log().find("timed out"), std::string::npos);
}

// ------------------------------------------------------------------- UDP

struct UdpCase {
  const char* name;
  std::uint16_t pid;
  // The fields below repeat in numbers what args ask of the simulator. Nothing derives one from
  // the other, so a change to args needs the matching field changed as well.
  std::vector<std::string> args;
  std::size_t payload = 1316;
  // Zero switches a fault off, here and in the other *_every fields; is_nth() handles it.
  std::uint64_t drop_every = 0;
  std::uint64_t reorder_every = 0;
  std::uint64_t short_every = 0;
  // Used three ways: the address the simulator binds to, the one the client connects to, and the
  // source address expected on the datagrams.
  const char* bind = "127.0.0.1";
  std::uint64_t duplicate_every = 0;
  std::uint64_t stray_every = 0;
};

// Negative, so neither marker can be mistaken for a sequence number in the list of arrivals.
constexpr long kShortItem = -1;
constexpr long kStrayItem = -2;

// Counts from one while sequence numbers start at zero: every = 4 picks 3, 7, 11. The test for
// zero comes first because the remainder by zero is undefined.
bool is_nth(long sequence, std::uint64_t every) {
  return every > 0 && (static_cast<std::uint64_t>(sequence) + 1) % every == 0;
}

// What should arrive, as sequence numbers and kShortItem, in order.
std::vector<long> expected_arrivals(std::size_t count, const UdpCase& c) {
  std::vector<long> order(count);
  std::iota(order.begin(), order.end(), 0L);
  if (c.reorder_every > 0) {
    for (std::size_t i = 0; i + 1 < count; ++i) {
      // Swaps the nth datagram with its successor, then skips the successor's place so the moved
      // one is not moved again. With every = 5 the order is 0 1 2 3 5 4 6; with every = 1 it is 1
      // 0 3 2 5 4. The comma keeps both steps under the if. A last datagram without a successor
      // stays where it is.
      if (is_nth(static_cast<long>(i), c.reorder_every)) std::swap(order[i], order[i + 1]), ++i;
    }
  }
  std::vector<long> arrivals;
  for (const long sequence : order) {
    // A dropped datagram takes its duplicate and its stray with it, so drop_every = 1 without
    // short datagrams expects nothing at all.
    if (!is_nth(sequence, c.drop_every)) {
      arrivals.push_back(sequence);
      if (is_nth(sequence, c.duplicate_every)) arrivals.push_back(sequence);
      if (is_nth(sequence, c.stray_every)) arrivals.push_back(kStrayItem);
    }
    // Outside the drop check on purpose: a short datagram follows its number even when that one
    // was dropped. With short_every = 4 the list begins 0 1 2 3 short 4.
    if (is_nth(sequence, c.short_every)) arrivals.push_back(kShortItem);
  }
  return arrivals;
}

// Reads the last four bytes, high byte first: 00 00 01 02 gives 258. The datagram must have at
// least four bytes, because the subtraction is unsigned and would wrap below zero.
long sequence_of(const Bytes& datagram) {
  const std::size_t at = datagram.size() - kSequenceNumberSize;
  return (long{datagram[at]} << 24) | (long{datagram[at + 1]} << 16) | (long{datagram[at + 2]} << 8) |
         long{datagram[at + 3]};
}

void PrintTo(const UdpCase& c, std::ostream* os) { *os << c.name; }

class SimUdp : public testing::TestWithParam<UdpCase> {};

TEST_P(SimUdp, DatagramsCarryTheStreamInNumberedPieces) {
  const UdpCase& c = GetParam();
  std::vector<std::string> args = {"--speed", "0", "--bind", c.bind};
  args.insert(args.end(), c.args.begin(), c.args.end());
  SimProcess sim(args);
  const UdpReception reception = receive_udp_stream(sim.stream_port(), c.pid, c.bind);
  EXPECT_TRUE(reception.tcp_closed) << "the connection closes at the end of the file";
  EXPECT_EQ(reception.tcp_bytes, 0u) << "the TCP connection stays silent";

  const Bytes& stream = sample_bytes(c.pid);
  // Rounds up, so a remainder gets a datagram of its own: 3000 bytes at 1316 each make (3000 +
  // 1315) / 1316 = 3 datagrams, the last with 368 bytes.
  const std::size_t count = (stream.size() + c.payload - 1) / c.payload;
  std::vector<long> arrivals;
  Bytes joined;
  // Number of the last stream datagram seen. Starting at -1 makes 0 the next number before any has
  // come.
  long previous = -1;
  for (const auto& datagram : reception.datagrams) {
    EXPECT_EQ(address_text(datagram.from), c.bind);
    // The first datagram of the run sets the stream's port, and another port marks a stray. This
    // relies on the first one belonging to the stream, which holds here because a stray follows
    // the datagram it is counted from. Both ports are in network byte order, which is fine for
    // comparing them.
    if (datagram.from.sin_port != reception.datagrams.front().from.sin_port) {
      // A stray: as long as the datagram before it, all 0xFF, numbered as the next one.
      arrivals.push_back(kStrayItem);
      // The checks below step back four bytes from the end, so the size must be known to allow it.
      ASSERT_GT(datagram.bytes.size(), kSequenceNumberSize);
      // With stray_every = 4 the stray after datagram 3 carries number 4, the one the real next
      // datagram has too. Only the port and the bytes tell them apart.
      EXPECT_EQ(sequence_of(datagram.bytes), previous + 1);
      EXPECT_TRUE(std::all_of(datagram.bytes.begin(), datagram.bytes.end() - kSequenceNumberSize,
                              [](std::uint8_t b) { return b == 0xFF; }));
      // Leaves previous alone, since a stray does not advance the stream.
      continue;
    }
    // Must come before sequence_of(), which needs four bytes.
    if (datagram.bytes.size() == kShortDatagramSize) {
      arrivals.push_back(kShortItem);
      continue;
    }
    ASSERT_GT(datagram.bytes.size(), kSequenceNumberSize);
    const long sequence = sequence_of(datagram.bytes);
    arrivals.push_back(sequence);
    previous = sequence;
    // The number decides where in the sample the payload is looked up, so one outside the stream
    // has to stop the test before that position is formed.
    ASSERT_LT(static_cast<std::size_t>(sequence), count);
    const auto begin = stream.begin() + sequence * static_cast<long>(c.payload);
    const auto end = std::min(begin + static_cast<long>(c.payload), stream.end());
    // Given both ends, equal() also fails when the lengths differ, so a padded or cut payload is
    // not accepted.
    EXPECT_TRUE(std::equal(begin, end, datagram.bytes.begin(), datagram.bytes.end() - kSequenceNumberSize))
        << "payload of datagram " << sequence;
    EXPECT_EQ(datagram.bytes.size(), static_cast<std::size_t>(end - begin) + kSequenceNumberSize);
  }
  // Order and count are checked here at once: a lost, doubled or misplaced datagram changes the
  // list even though its payload was right.
  EXPECT_EQ(arrivals, expected_arrivals(count, c));
}

// After the name, PID and args the values are, in order, payload size, drop, reorder, short, bind
// address, duplicate and stray. The zeros in between only hold the places of faults that are off.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimUdp,
    testing::Values(UdpCase{"mp2", kMp2Pid, {}}, UdpCase{"ac3", kAc3Pid, {}},
                    UdpCase{"video", kVideoPid, {}},
                    UdpCase{"from_another_loopback_address", kMp2Pid, {}, 1316, 0, 0, 0, "127.0.0.2"},
                    UdpCase{"payload_188", kMp2Pid, {"--udp-payload", "188"}, 188},
                    UdpCase{"payload_5000", kAc3Pid, {"--udp-payload", "5000"}, 5000},
                    UdpCase{"drop_every_7", kMp2Pid, {"--udp-drop-every", "7"}, 1316, 7},
                    UdpCase{"drop_every_1", kMp2Pid, {"--udp-drop-every", "1"}, 1316, 1},
                    UdpCase{"reorder_every_5", kMp2Pid, {"--udp-reorder-every", "5"}, 1316, 0, 5},
                    UdpCase{"reorder_every_1", kMp2Pid, {"--udp-reorder-every", "1"}, 1316, 0, 1},
                    UdpCase{"short_every_4", kMp2Pid, {"--udp-short-every", "4"}, 1316, 0, 0, 4},
                    UdpCase{"short_every_1", kAc3Pid, {"--udp-short-every", "1"}, 1316, 0, 0, 1},
                    UdpCase{"duplicate_every_3", kMp2Pid, {"--udp-duplicate-every", "3"}, 1316, 0, 0, 0,
                            "127.0.0.1", 3},
                    UdpCase{"stray_every_4", kMp2Pid, {"--udp-stray-every", "4"}, 1316, 0, 0, 0, "127.0.0.1", 0,
                            4}),
    [](const auto& info) { return std::string(info.param.name); });

// --udp-foreign-first: one datagram from another port before the stream's first (as long, all
// 0xFF, numbered 0x40000000); --udp-restart N=M: from the datagram numbered N on the numbers go
// on from M, the bytes unchanged.
struct SenderCase {
  const char* name;
  std::vector<std::string> args;
  bool foreign_first;
  // Position in the stream, counted from 0, of the first datagram with a changed number.
  long restart_from;  // -1: no restart
  long restart_to;
};
void PrintTo(const SenderCase& c, std::ostream* os) { *os << c.name; }
class SimUdpSender : public testing::TestWithParam<SenderCase> {};

// Here position and number are kept apart: payloads are checked by where a datagram stands in the
// run, numbers against a list computed from that position. A restart therefore cannot hide a
// skipped or repeated piece.
TEST_P(SimUdpSender, NumbersAndPortsAsTheSenderAsks) {
  const SenderCase& c = GetParam();
  std::vector<std::string> args = {"--speed", "0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  SimProcess sim(args);
  const UdpReception reception = receive_udp_stream(sim.stream_port(), kMp2Pid, "127.0.0.1");
  // Three datagrams guarantee that indexes 0 and 1 exist, whether or not a foreign one leads.
  ASSERT_GE(reception.datagrams.size(), 3u);
  std::size_t first = 0;
  if (c.foreign_first) {
    const auto& foreign = reception.datagrams[0];
    EXPECT_NE(foreign.from.sin_port, reception.datagrams[1].from.sin_port);
    EXPECT_EQ(foreign.bytes.size(), reception.datagrams[1].bytes.size());
    EXPECT_EQ(sequence_of(foreign.bytes), 0x40000000L);
    EXPECT_TRUE(std::all_of(foreign.bytes.begin(), foreign.bytes.end() - kSequenceNumberSize,
                            [](std::uint8_t b) { return b == 0xFF; }));
    // From here on piece 0 is the second datagram received, and its port is the one the rest must
    // share.
    first = 1;
  }
  const Bytes& stream = sample_bytes(kMp2Pid);
  std::vector<long> numbers, want;
  for (std::size_t i = first; i < reception.datagrams.size(); ++i) {
    const auto& datagram = reception.datagrams[i];
    EXPECT_EQ(datagram.from.sin_port, reception.datagrams[first].from.sin_port);
    numbers.push_back(sequence_of(datagram.bytes));
    const long piece = static_cast<long>(i - first);
    // For 40=35, piece 39 keeps number 39, piece 40 gets 40 - 40 + 35 = 35 and piece 41 gets 36,
    // so the numbers 35 to 39 occur twice with different payloads.
    want.push_back(c.restart_from >= 0 && piece >= c.restart_from ? piece - c.restart_from + c.restart_to : piece);
    // No --udp-payload is passed, so the pieces have the 1316 bytes that UdpCase also assumes by
    // default.
    const auto begin = stream.begin() + piece * 1316L;
    const auto end = std::min(begin + 1316L, stream.end());
    EXPECT_TRUE(std::equal(begin, end, datagram.bytes.begin(), datagram.bytes.end() - kSequenceNumberSize))
        << "payload of datagram " << piece;
  }
  EXPECT_EQ(numbers, want);
}

// The case both writes option and value as one argument, where the first equals sign ends the
// option name and the second belongs to the value. The other cases pass them as two arguments.
INSTANTIATE_TEST_SUITE_P(Cases, SimUdpSender,
                         testing::Values(SenderCase{"foreign_first", {"--udp-foreign-first"}, true, -1, 0},
                                         SenderCase{"restart_below", {"--udp-restart", "40=35"}, false, 40, 35},
                                         SenderCase{"restart_at_zero", {"--udp-restart", "7=0"}, false, 7, 0},
                                         SenderCase{"both", {"--udp-foreign-first", "--udp-restart=3=100000"}, true, 3,
                                                    100000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimUdp, DatagramsStopWhenTheClientCloses) {
  // Looping in real time, the stream does not end by itself during the test, so the end seen below
  // comes from the client's close.
  SimProcess sim({"--speed", "1", "--loop"});
  UniqueFd tcp = connect_tcp(sim.stream_port());
  const UdpListener udp = udp_listener_for(tcp.get());
  send_text(tcp.get(), udp_stream_request(kVideoPid, udp.port));
  // Datagrams must be flowing before the close; otherwise the silence checked at the end would
  // prove nothing.
  ASSERT_TRUE(wait_readable(udp.fd.get(), std::chrono::seconds(20)));
  tcp.reset();
  // The order matters from here: wait until the session has ended, empty what the socket had
  // already buffered, then watch for silence. Without the drain, datagrams sent before the close
  // would make the socket readable and fail the test.
  ASSERT_TRUE(sim.wait_for_log("ended (client closed)")) << sim.event_log();
  std::vector<Datagram> before_end;
  drain_datagrams(udp.fd.get(), before_end);
  EXPECT_FALSE(wait_readable(udp.fd.get(), std::chrono::milliseconds(500)));
}

// ------------------------------------------------------------------ loop

struct LoopCase {
  const char* name;
  std::uint16_t pid;
  // Value for --pts-shift in 90 kHz ticks, added from the first round on.
  std::uint64_t shift;
};

// The sample's bytes with every time stamp set to its value plus `add`.
Bytes shifted(const PidReference& ref, std::uint64_t add) {
  Bytes out = ref.bytes;
  for (const std::size_t start : ref.pes_starts) {
    const PesTimestamps found = find_timestamps(ref.bytes, start);
    for (const auto& at : {found.pts_at, found.dts_at}) {
      if (at) store_timestamp(out, *at, (timestamp_at(ref.bytes, *at) + add) % kPtsModulus);
    }
  }
  return out;
}

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

class SimLoop : public testing::TestWithParam<LoopCase> {};

TEST_P(SimLoop, EachRoundRaisesTimeStampsByTheFileLength) {
  const LoopCase& c = GetParam();
  SimProcess sim({"--loop", "--speed", "0", "--pts-shift", std::to_string(c.shift)});
  const PidReference& ref = sample().at(c.pid);
  // The video's length is the round for the audio PIDs as well. Were each PID to use its own
  // length, sound and picture would drift apart a little with every round.
  const std::uint64_t round = video_round_length(sample().at(kVideoPid));
  ASSERT_EQ(round, kSampleRoundLength);

  const UniqueFd fd = connect_tcp(sim.stream_port());
  send_text(fd.get(), stream_request(c.pid));
  // A looping stream has no end to wait for, so the test reads exactly two rounds and then hangs
  // up.
  const Bytes got = read_exactly(fd.get(), 2 * ref.bytes.size());
  ASSERT_EQ(got.size(), 2 * ref.bytes.size());
  const Bytes first(got.begin(), got.begin() + static_cast<long>(ref.bytes.size()));
  const Bytes second(got.begin() + static_cast<long>(ref.bytes.size()), got.end());
  EXPECT_EQ(difference(first, shifted(ref, c.shift)), "");
  // The second round carries the command line's shift and one round length on top; both go through
  // the modulus together.
  EXPECT_EQ(difference(second, shifted(ref, c.shift + round)), "");

  // Offsets found in the first round hold in the second, as time stamps are overwritten in place
  // and the layout stays the same.
  const auto pts_at = find_timestamps(first, 0).pts_at;
  ASSERT_TRUE(pts_at.has_value());
  // Compares the two received rounds with each other, without the sample or shifted(), so a
  // mistake in that helper could not hide a wrong step.
  EXPECT_EQ(timestamp_at(second, *pts_at), (timestamp_at(first, *pts_at) + round) % kPtsModulus);
}

// The shifts probe the wrap. 3 * 90000 below the modulus leaves three seconds' worth of ticks
// before it, 1000 below leaves about 11 ms, and modulus + 90000 must act like 90000, that is one
// second.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimLoop,
    testing::Values(LoopCase{"video", kVideoPid, 0}, LoopCase{"mp2", kMp2Pid, 0},
                    LoopCase{"ac3_wrapping_in_second_round", kAc3Pid, kPtsModulus - 3 * 90000},
                    LoopCase{"video_wrapping_in_first_round", kVideoPid, kPtsModulus - 1000},
                    LoopCase{"mp2_shift_larger_than_range", kMp2Pid, kPtsModulus + 90000}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- subtitles

constexpr std::uint16_t kDvbSubtitlePid = 0x204;

// Kept apart from sample() because it comes from another file, but read once and shared in the
// same way.
const std::map<std::uint16_t, PidReference>& subtitle_sample() {
  static const auto pids = reassemble_pids(read_ts_file(QUORIX_SUBTITLE_TS));
  return pids;
}

// The subtitle sample's DVB subtitle PID, silent for seconds between its cues, is served as its
// PES packets, byte for byte.
TEST(SimSubtitles, ServesTheDvbSubtitlePidAsItsPesUnchanged) {
  SimProcess sim({"--speed", "0"}, QUORIX_SUBTITLE_TS);
  const Received got = fetch(sim.stream_port(), stream_request(kDvbSubtitlePid));
  EXPECT_TRUE(got.closed) << "the stream ends with the file";
  const PidReference& ref = subtitle_sample().at(kDvbSubtitlePid);
  // An empty reference would match an empty reply, so the comparison below needs this first.
  ASSERT_FALSE(ref.bytes.empty());
  EXPECT_EQ(difference(got.bytes, ref.bytes), "");
  EXPECT_EQ(walk_pes_lengths(got.bytes).problem, "");
}

// Looping, the subtitle packets' time stamps rise by the same round length as the audio's.
TEST(SimSubtitles, LoopingRaisesSubtitleTimeStampsLikeTheAudio) {
  SimProcess sim({"--loop", "--speed", "0"}, QUORIX_SUBTITLE_TS);
  // Taken from this file's own video. The ASSERT ties it to the same 7.68 s as the main sample.
  const std::uint64_t round = video_round_length(subtitle_sample().at(kVideoPid));
  ASSERT_EQ(round, kSampleRoundLength);
  for (const std::uint16_t pid : {kDvbSubtitlePid, kMp2Pid}) {
    const PidReference& ref = subtitle_sample().at(pid);
    const UniqueFd fd = connect_tcp(sim.stream_port());
    send_text(fd.get(), stream_request(pid));
    const Bytes got = read_exactly(fd.get(), 2 * ref.bytes.size());
    ASSERT_EQ(got.size(), 2 * ref.bytes.size()) << hex_name(pid);
    // Compares the second round alone: the first has no shift here and is covered by the test
    // above.
    EXPECT_EQ(difference(Bytes(got.begin() + static_cast<long>(ref.bytes.size()), got.end()), shifted(ref, round)), "")
        << hex_name(pid);
  }
}

// ------------------------------------------------------ time stamp faults

struct TimestampFaultCase {
  const char* name;
  std::uint16_t pid;
  // Either the PID in hex or the word all, while pid above is the stream that the test then
  // fetches.
  std::string pid_arg;  // as given on the command line
  double at_seconds;
  // 90 kHz ticks; a negative value moves the stamps back.
  std::int64_t ticks;
  // True picks --pts-jump, where the change lasts to the end of the file; false picks
  // --pts-outlier, where a single PTS is off.
  bool persists;
  int pictures_after = 0;  // video: the jump begins this many pictures after a sequence header
};

void PrintTo(const TimestampFaultCase& c, std::ostream* os) { *os << c.name; }

// Per PES packet with a PTS: received PTS minus the sample's, mod 2^33.
std::vector<std::uint64_t> pts_changes(const PidReference& ref, const Bytes& got) {
  std::vector<std::uint64_t> changes;
  for (const std::size_t start : ref.pes_starts) {
    const auto pts_at = find_timestamps(ref.bytes, start).pts_at;
    if (!pts_at) continue;
    // Adding the modulus before subtracting keeps the unsigned value from going below zero. A PTS
    // moved from 900 to 400 gives modulus - 500, the same form in which the test writes a change
    // of -500.
    changes.push_back((timestamp_at(got, *pts_at) + kPtsModulus - timestamp_at(ref.bytes, *pts_at)) % kPtsModulus);
  }
  return changes;
}

// The PTS of the packet at `index` among those with a PTS.
std::uint64_t nth_pts(const PidReference& ref, std::size_t index) {
  std::size_t seen = 0;
  for (const std::size_t start : ref.pes_starts) {
    const auto pts_at = find_timestamps(ref.bytes, start).pts_at;
    // The && order matters: seen grows only for packets that have a PTS.
    if (pts_at && seen++ == index) return timestamp_at(ref.bytes, *pts_at);
  }
  return 0;
}

class SimTimestampFaults : public testing::TestWithParam<TimestampFaultCase> {};

TEST_P(SimTimestampFaults, ChangeThePtsFromTheirMomentOn) {
  const TimestampFaultCase& c = GetParam();
  char jump_arg[96];
  std::snprintf(jump_arg, sizeof jump_arg, "%s@%g%s=%lld", c.pid_arg.c_str(), c.at_seconds,
                c.pictures_after > 0 ? ("+" + std::to_string(c.pictures_after)).c_str() : "", static_cast<long long>(c.ticks));
  SimProcess sim({"--speed", "0", c.persists ? "--pts-jump" : "--pts-outlier", jump_arg});
  const PidReference& ref = sample().at(c.pid);
  const Received got = fetch(sim.stream_port(), stream_request(c.pid));
  ASSERT_EQ(got.bytes.size(), ref.bytes.size());
  // Brings the ticks into the range that pts_changes() returns. A negative value wraps in 64 bits
  // and the added modulus brings it back: -180000 becomes modulus - 180000, while 900000 stays
  // 900000.
  const std::uint64_t change = (static_cast<std::uint64_t>(c.ticks) + kPtsModulus) % kPtsModulus;
  const std::vector<std::uint64_t> changes = pts_changes(ref, got.bytes);
  const auto first = std::find(changes.begin(), changes.end(), change);
  ASSERT_NE(first, changes.end()) << "no PTS changed by " << c.ticks;
  const auto index = static_cast<std::size_t>(first - changes.begin());
  // Together with the branch below this fixes the shape of the change: nothing before the first
  // changed PTS, then either the same change on all that follow or none on them.
  EXPECT_TRUE(std::all_of(changes.begin(), first, [](std::uint64_t d) { return d == 0; }));
  if (c.persists) {
    EXPECT_TRUE(std::all_of(first, changes.end(), [&](std::uint64_t d) { return d == change; }));
  } else {
    EXPECT_TRUE(std::all_of(first + 1, changes.end(), [](std::uint64_t d) { return d == 0; }));
  }
  // The moment is of the content: the changed packet plays within a second of it (pacing leads the
  // PTS by less than that).
  const double seconds = static_cast<double>(nth_pts(ref, index) - nth_pts(ref, 0)) / 90000;
  EXPECT_GT(seconds, c.at_seconds - 1);
  EXPECT_LT(seconds, c.at_seconds + 1);
  // Nothing but time stamps changed: with the changes undone the bytes are the sample's.
  Bytes undone = got.bytes;
  for (const std::size_t start : ref.pes_starts) {
    const PesTimestamps found = find_timestamps(ref.bytes, start);
    for (const auto& at : {found.pts_at, found.dts_at}) {
      // DTS is put back along with PTS, because a fault may have moved it too and the comparison
      // is about the other bytes.
      if (at) store_timestamp(undone, *at, timestamp_at(ref.bytes, *at));
    }
  }
  EXPECT_EQ(difference(undone, ref.bytes), "");
  if (c.pid == kVideoPid && c.persists) {
    // A video jump begins at a packet whose payload begins with a sequence header, or the given
    // number of pictures (each packet of the sample holds one, with its PTS) after it.
    std::size_t seen = 0;
    // Index of the packet that should hold the sequence header. For video_jump it is the changed
    // packet itself; with four pictures after it, it lies four packets earlier.
    const std::size_t sequence = index - static_cast<std::size_t>(c.pictures_after);
    for (const std::size_t start : ref.pes_starts) {
      if (!find_timestamps(ref.bytes, start).pts_at) continue;
      // Numbers the packets as pts_changes() does, so at and index mean the same packet.
      const std::size_t at = seen++;
      if (at < sequence || at > index) continue;
      // The PES header has nine fixed bytes, and byte 8 says how many optional ones follow: a
      // value of 10 puts the payload at start + 19.
      const std::size_t payload = start + 9 + ref.bytes[start + 8];
      // 00 00 01 b3 begins an MPEG-2 sequence header. Within the range checked, the first packet
      // must have it and the ones up to the jump must not, so the jump lies inside a single group.
      EXPECT_EQ(ref.bytes.at(payload + 3) == 0xb3, at == sequence) << "picture " << at;
    }
  }
}

// In seconds the changes are 10, -512, 10, 2, -2 and 3600. They cover both directions, single PIDs
// and all, and one case that begins between sequence headers.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimTimestampFaults,
    testing::Values(TimestampFaultCase{"video_jump", kVideoPid, "1ff", 2.1, 900000, true},
                    TimestampFaultCase{"video_jump_back_for_all", kVideoPid, "all", 3, -46080000, true},
                    TimestampFaultCase{"video_jump_inside_a_group", kVideoPid, "1ff", 2.1, 900000, true, 4},
                    TimestampFaultCase{"mp2_outlier", kMp2Pid, "200", 4, 180000, false},
                    TimestampFaultCase{"ac3_jump_back", kAc3Pid, "201", 5.5, -180000, true},
                    TimestampFaultCase{"ac3_outlier_for_all", kAc3Pid, "all", 1, 324000000, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A jump of another PID leaves this one alone.
TEST(SimTimestampFaults, OtherPidsKeepTheirTimeStamps) {
  // The faults are set on the PIDs either side of MP2, one of each kind, and neither may leak into
  // it.
  SimProcess sim({"--speed", "0", "--pts-jump", "1ff@1=900000", "--pts-outlier", "201@1=90000"});
  const Received got = fetch(sim.stream_port(), stream_request(kMp2Pid));
  EXPECT_EQ(difference(got.bytes, sample_bytes(kMp2Pid)), "");
}

// --audio-pes-carry N: the same payload bytes in as many packets, each packet's last N payload
// bytes at the start of the next one's; the headers (time stamps) as they were; video untouched.
TEST(SimAudioPesCarry, MovesEachPacketsLastBytesIntoTheNext) {
  // Must be the same number as in the argument below.
  constexpr std::size_t kCarried = 700;
  SimProcess sim({"--speed", "0", "--audio-pes-carry", "700"});
  // Splits by the length field, so it works for streams whose packets declare one, which leaves
  // out the sample's video. The field counts the bytes after itself, hence the 6: a value of 2888
  // ends the packet 2894 bytes after its start.
  auto packets = [](const Bytes& bytes) {
    std::vector<std::pair<Bytes, Bytes>> out;  // header, payload
    for (std::size_t at = 0; at + 9 <= bytes.size();) {
      const std::size_t end = at + 6 + (std::size_t{bytes[at + 4]} << 8 | bytes[at + 5]);
      const std::size_t payload = at + 9 + bytes[at + 8];
      out.push_back({Bytes(bytes.begin() + at, bytes.begin() + payload), Bytes(bytes.begin() + payload, bytes.begin() + end)});
      at = end;
    }
    return out;
  };
  for (const std::uint16_t pid : {kMp2Pid, kAc3Pid}) {
    const Received got = fetch(sim.stream_port(), stream_request(pid));
    // Checked first because packets() trusts the length fields it walks along.
    EXPECT_EQ(walk_pes_lengths(got.bytes).problem, "");
    const auto served = packets(got.bytes), original = packets(sample_bytes(pid));
    ASSERT_EQ(served.size(), original.size());
    // Empty for the first packet, which is therefore 700 bytes shorter than its original. Later
    // ones gain as much as they give: payloads of 2880 are expected as 2180, 2880, 2880. The last
    // packet's final 700 bytes have no successor and are not expected at all.
    Bytes carried;
    for (std::size_t i = 0; i < served.size(); ++i) {
      const Bytes& payload = original[i].second;
      Bytes want = carried;
      want.insert(want.end(), payload.begin(), payload.end() - kCarried);
      // Taken from the original payload and after want has copied the old bytes; done earlier, it
      // would overwrite what this packet still needs.
      carried.assign(payload.end() - kCarried, payload.end());
      EXPECT_EQ(served[i].second, want) << "payload of packet " << i << " of PID " << hex_name(pid);
      Bytes header = served[i].first, want_header = original[i].first;
      header[4] = header[5] = want_header[4] = want_header[5] = 0;  // the lengths differ
      EXPECT_EQ(header, want_header) << "header of packet " << i;
    }
  }
  EXPECT_EQ(fetch(sim.stream_port(), stream_request(kVideoPid)).bytes, sample_bytes(kVideoPid));
}

// Starts a simulator for each call, so two runs with equal arguments are two separate processes
// and can only agree through the seed.
Bytes corrupted(const std::vector<std::string>& args, std::uint16_t pid) {
  SimProcess sim(args);
  return fetch(sim.stream_port(), stream_request(pid)).bytes;
}

// Counts over the common length; a difference in size alone adds nothing, so the caller checks
// sizes itself.
std::size_t differing_bytes(const Bytes& a, const Bytes& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n;
}

TEST(SimCorruption, ChangesAboutOneByteInNAndTheSameForTheSameSeed) {
  const Bytes& clean = sample_bytes(kVideoPid);
  const Bytes a = corrupted({"--speed", "0", "--corrupt-one-in", "1000", "--corrupt-seed", "7"}, kVideoPid);
  const Bytes b = corrupted({"--speed", "0", "--corrupt-one-in", "1000", "--corrupt-seed", "7"}, kVideoPid);
  const Bytes other = corrupted({"--speed", "0", "--corrupt-one-in", "1000", "--corrupt-seed", "8"}, kVideoPid);
  ASSERT_EQ(a.size(), clean.size());
  EXPECT_EQ(difference(a, b), "");
  // For a stream of 1000000 bytes this is 1000 changes, and the bounds below are then about 810
  // and 1190.
  const double expected = static_cast<double>(clean.size()) / 1000;
  const auto changed = static_cast<double>(differing_bytes(a, clean));
  // Binomial: the standard deviation is about the square root of the mean; 6 of them either way.
  EXPECT_GT(changed, expected - 6 * std::sqrt(expected));
  EXPECT_LT(changed, expected + 6 * std::sqrt(expected));
  // Two seeds should hit mostly different bytes, which makes the runs differ in nearly twice the
  // expected number of places. Equal choices with other values would stay near the expected
  // number.
  EXPECT_GT(differing_bytes(a, other), static_cast<std::size_t>(expected));
  // Each PID draws its own bytes: the audio's changes do not sit at the video's offsets.
  const Bytes audio = corrupted({"--speed", "0", "--corrupt-one-in", "1000", "--corrupt-seed", "7"}, kAc3Pid);
  const Bytes& clean_audio = sample_bytes(kAc3Pid);
  std::size_t shared = 0, audio_changed = 0;
  for (std::size_t i = 0; i < std::min(audio.size(), clean.size()); ++i) {
    if (audio[i] == clean_audio[i]) continue;
    ++audio_changed;
    shared += a[i] != clean[i];
  }
  EXPECT_GT(audio_changed, 0u);
  // Independent draws share about one offset in a thousand, a common draw would share them all. A
  // quarter lies far from both, and the + 1 keeps the bound above zero when few bytes changed.
  EXPECT_LT(shared, audio_changed / 4 + 1);
}

// ----------------------------------------------------- garbage and limits

struct LimitCase {
  const char* name;
  std::vector<std::string> args;
  std::size_t garbage;
  // Counts stream bytes alone: garbage sent ahead is not charged against the simulator's byte
  // limits.
  std::size_t stream_bytes;  // of the video PES sent before the end or stall
  bool stalls;
};

// The largest size_t, which the min() in the test cuts down to the size of the stream.
constexpr std::size_t kWholeFile = static_cast<std::size_t>(-1);

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class SimLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(SimLimits, SendGarbageThenStreamBytesUpToTheLimit) {
  const LimitCase& c = GetParam();
  std::vector<std::string> args = {"--speed", "0"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  SimProcess sim(args);
  const Bytes& stream = sample_bytes(kVideoPid);
  const std::size_t stream_bytes = std::min(c.stream_bytes, stream.size());

  UniqueFd fd = connect_tcp(sim.stream_port());
  send_text(fd.get(), stream_request(kVideoPid));
  Bytes got;
  if (c.stalls) {
    // A stalled connection gives no end of file, so the amount to read must be given; reading
    // until closed would run into the time limit.
    got = read_exactly(fd.get(), c.garbage + stream_bytes);
    EXPECT_TRUE(stays_quiet_and_open(fd.get(), std::chrono::milliseconds(300)))
        << "a stalled connection sends nothing more and stays open";
  } else {
    const Received received = read_until_closed(fd.get());
    EXPECT_TRUE(received.closed);
    got = received.bytes;
  }
  // The slices below start at c.garbage, so the size has to be right before they are made.
  ASSERT_EQ(got.size(), c.garbage + stream_bytes);
  EXPECT_FALSE(contains_start_code(got, 0, c.garbage)) << "garbage must hold no start code";
  // A three-byte start code lying across the border has at most two bytes on either side, so two
  // each way are enough: for 1000 bytes of garbage that is 998 to 1002. With one byte or none the
  // window starts at 0, as the subtraction would wrap.
  EXPECT_FALSE(contains_start_code(got, c.garbage > 2 ? c.garbage - 2 : 0, c.garbage + 2))
      << "nor form one with the first PES packet";
  EXPECT_EQ(difference(Bytes(got.begin() + static_cast<long>(c.garbage), got.end()),
                       prefix(stream, stream_bytes)),
            "");
  // A stalled session has nothing to send, so it must notice the client's close by other means
  // than a failed write.
  if (c.stalls) {
    fd.reset();
    EXPECT_TRUE(sim.wait_for_log("ended (client closed)")) << sim.event_log();
  }
}

// Where both limits are given the lower one is reached first and decides: 1000 against 5000 closes
// in one case and stalls in the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimLimits,
    testing::Values(
        LimitCase{"garbage_1000", {"--garbage", "1000"}, 1000, kWholeFile, false},
        LimitCase{"garbage_1", {"--garbage", "1"}, 1, kWholeFile, false},
        LimitCase{"garbage_100000", {"--garbage", "100000"}, 100000, kWholeFile, false},
        LimitCase{"close_after_50000", {"--close-after-bytes", "50000"}, 0, 50000, false},
        LimitCase{"close_inside_first_packet", {"--close-after-bytes", "100"}, 0, 100, false},
        LimitCase{"close_after_more_than_file", {"--close-after-bytes", "99999999"}, 0,
                  kWholeFile, false},
        LimitCase{"garbage_then_close", {"--garbage", "300", "--close-after-bytes", "5000"}, 300,
                  5000, false},
        LimitCase{"stall_after_50000", {"--stall-after-bytes", "50000"}, 0, 50000, true},
        LimitCase{"garbage_then_stall", {"--garbage", "10", "--stall-after-bytes", "20000"}, 10,
                  20000, true},
        LimitCase{"close_before_stall",
                  {"--close-after-bytes", "1000", "--stall-after-bytes", "5000"}, 0, 1000, false},
        LimitCase{"stall_before_close",
                  {"--close-after-bytes", "5000", "--stall-after-bytes", "1000"}, 0, 1000, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- pacing

TEST(SimPacing, CloseAfterSecondsEndsARealTimeStreamEarly) {
  SimProcess sim({"--speed", "1", "--close-after-seconds", "1"});
  const Received got = fetch(sim.stream_port(), stream_request(kVideoPid));
  EXPECT_TRUE(got.closed);
  EXPECT_GT(got.bytes.size(), 0u);
  EXPECT_LT(got.bytes.size(), sample_bytes(kVideoPid).size()) << "7.68 s of video cannot fit in 1 s";
  // Cut to the length received, so the check holds wherever the close happened to fall.
  EXPECT_EQ(difference(got.bytes, prefix(sample_bytes(kVideoPid), got.bytes.size())), "");
}

TEST(SimPacing, FastForwardStreamsAreCompleteAndTakeTheirScaledTime) {
  // Must agree with the --speed argument below.
  constexpr double kSpeed = 8;
  SimProcess sim({"--speed", "8"});
  const std::vector<std::uint16_t> pids = {kVideoPid, kAc3Pid};
  std::vector<Received> results(pids.size());
  std::vector<double> seconds(pids.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    readers.emplace_back([&, i] {
      // Measured inside the thread, so each time covers its own stream from connecting to the
      // close.
      const auto start = std::chrono::steady_clock::now();
      results[i] = fetch(sim.stream_port(), stream_request(pids[i]));
      seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
  }
  for (auto& reader : readers) reader.join();
  for (std::size_t i = 0; i < pids.size(); ++i) {
    EXPECT_EQ(difference(results[i].bytes, sample_bytes(pids[i])), "") << hex_name(pids[i]);
    // A lower bound only: a slow machine can but make it longer.
    EXPECT_GE(seconds[i], 7.5 / kSpeed - 0.3 - 0.05) << hex_name(pids[i]);
  }
}

// --------------------------------------------------------------- control

struct ControlRequest {
  const char* name;
  std::string bytes;
  bool then_half_close;
};

TEST(SimControl, LogsEveryRequestExactlyAndAnswersOk) {
  const std::vector<ControlRequest> requests = {
      {"get", "GET /control/zap?sid=28006 HTTP/1.0\r\n\r\n", false},
      {"post_with_headers",
       "POST /cgi-bin/record HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n", false},
      {"binary", "\x00\x01\x02\xff\xfe GET\r\n\r\n"s, false},
      {"closed_without_blank_line", "GET /control/stop HTTP/1.0\r\n", true},
      {"never_ends", "GET /slow HTTP/1.0\r\n", false},
  };
  // Declared before sim so that it is destroyed after it: the simulator has ended by the time its
  // log directory is removed.
  TempDir logs;
  const std::string control_log = logs.file("control.log");
  SimProcess sim({"--control-port", "0", "--control-log", control_log});
  // The simulator was given port 0 and picks a free one; this makes sure it has reported which.
  ASSERT_NE(sim.control_port(), 0);
  std::string expected_log;
  for (const auto& request : requests) {
    SCOPED_TRACE(request.name);
    const UniqueFd fd = connect_tcp(sim.control_port());
    send_text(fd.get(), request.bytes);
    if (request.then_half_close) ::shutdown(fd.get(), SHUT_WR);
    const Received reply = read_until_closed(fd.get());
    EXPECT_TRUE(reply.closed);
    // The reply does not depend on the request: the binary one and the two unfinished ones get the
    // same text.
    EXPECT_EQ(std::string(reply.bytes.begin(), reply.bytes.end()), kReply);
    // The next request goes out only after the reply to this one has ended, so the log's order is
    // known and plain joining is enough.
    expected_log += request.bytes;
  }
  EXPECT_EQ(read_text_file(control_log), expected_log);
}

// A receiver that boots: its ports refuse connections at first, then serve as ever.
UniqueFd connect_once_open(std::uint16_t port) {
  const auto limit = std::chrono::steady_clock::now() + kReadLimit;
  for (;;) {
    try {
      return connect_tcp(port);
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() > limit) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
}

TEST(SimControl, LatePortsRefuseThenServe) {
  TempDir logs;
  const std::string control_log = logs.file("control.log");
  SimProcess sim({"--control-port", "0", "--control-log", control_log, "--control-late", "5", "--streams-late", "5"});
  // The port numbers are known while the ports still refuse, which is what lets the test try them
  // early.
  ASSERT_NE(sim.control_port(), 0);
  // These two attempts have to fall within the five seconds after the start.
  EXPECT_THROW(connect_tcp(sim.control_port()), std::runtime_error);
  EXPECT_THROW(connect_tcp(sim.stream_port()), std::runtime_error);
  const UniqueFd control = connect_once_open(sim.control_port());
  send_text(control.get(), "GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n");
  const Received reply = read_until_closed(control.get());
  EXPECT_EQ(std::string(reply.bytes.begin(), reply.bytes.end()), kReply);
  // An exact match, so the refused attempt has left nothing in the log.
  EXPECT_EQ(read_text_file(control_log), "GET /control/zapto?stopsectionsd HTTP/1.0\r\n\r\n");
  const UniqueFd stream = connect_once_open(sim.stream_port());
  send_text(stream.get(), stream_request(0x1ff));
  EXPECT_EQ(read_exactly(stream.get(), 4).size(), 4u);
}

TEST(SimLatePid, ClosesThatPidAtOnceUntilItsTimeAndServesTheOthers) {
  SimProcess sim({"--speed", "0", "--pid-late", "200:4"});
  const Received early = fetch(sim.stream_port(), stream_request(kMp2Pid));
  EXPECT_TRUE(early.closed);
  EXPECT_EQ(early.bytes.size(), 0u);
  EXPECT_EQ(difference(fetch(sim.stream_port(), stream_request(kAc3Pid)).bytes, sample_bytes(kAc3Pid)), "");
  // Served once its seconds are over.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Begins with the empty early reply, so the loop asks at least once more. If the time runs out
  // it is still empty and the comparison below fails.
  Received later = early;
  while (later.bytes.empty() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    later = fetch(sim.stream_port(), stream_request(kMp2Pid));
  }
  EXPECT_EQ(difference(later.bytes, sample_bytes(kMp2Pid)), "");
  EXPECT_NE(sim.event_log().find("PID 0x200 is late"), std::string::npos);
}

// --------------------------------------------------- command line, signals

struct CommandLine {
  const char* name;
  std::vector<std::string> args;
  int status;
};

void PrintTo(const CommandLine& c, std::ostream* os) { *os << c.name; }

class SimCommandLine : public testing::TestWithParam<CommandLine> {};

// Runs the simulator without the SimProcess wrapper, whose constructor throws when the start
// fails, as it does in nearly all of these cases.
TEST_P(SimCommandLine, ExitsWithItsStatus) {
  EXPECT_EQ(run_sim_to_exit(GetParam().args), GetParam().status);
}

// The statuses are 2 for a command line that cannot be used, 1 for a file that is not there and 0
// for help. outlier_with_pictures is refused although a jump accepts the same +pictures form.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimCommandLine,
    testing::Values(CommandLine{"no_ts", {"--port", "0"}, 2},
                    CommandLine{"unknown_option", {"--ts", QUORIX_SAMPLE_TS, "--bogus"}, 2},
                    CommandLine{"missing_value", {"--ts"}, 2},
                    CommandLine{"bad_speed", {"--ts", QUORIX_SAMPLE_TS, "--speed", "fast"}, 2},
                    CommandLine{"negative_speed", {"--ts", QUORIX_SAMPLE_TS, "--speed", "-1"}, 2},
                    CommandLine{"port_too_large", {"--ts", QUORIX_SAMPLE_TS, "--port", "70000"}, 2},
                    CommandLine{"bad_bind", {"--ts", QUORIX_SAMPLE_TS, "--bind", "localhost"}, 2},
                    CommandLine{"zero_payload", {"--ts", QUORIX_SAMPLE_TS, "--udp-payload", "0"}, 2},
                    CommandLine{"zero_drop", {"--ts", QUORIX_SAMPLE_TS, "--udp-drop-every", "0"}, 2},
                    CommandLine{"jump_without_ticks", {"--ts", QUORIX_SAMPLE_TS, "--pts-jump", "1ff@2"}, 2},
                    CommandLine{"jump_bad_pid", {"--ts", QUORIX_SAMPLE_TS, "--pts-jump", "2000@2=5"}, 2},
                    CommandLine{"outlier_with_pictures", {"--ts", QUORIX_SAMPLE_TS, "--pts-outlier", "1ff@2+3=5"}, 2},
                    CommandLine{"jump_bad_pictures", {"--ts", QUORIX_SAMPLE_TS, "--pts-jump", "1ff@2+x=5"}, 2},
                    CommandLine{"outlier_bad_seconds", {"--ts", QUORIX_SAMPLE_TS, "--pts-outlier", "1ff@x=5"}, 2},
                    CommandLine{"late_without_seconds", {"--ts", QUORIX_SAMPLE_TS, "--pid-late", "200"}, 2},
                    CommandLine{"late_bad_pid", {"--ts", QUORIX_SAMPLE_TS, "--pid-late", "2000:5"}, 2},
                    CommandLine{"late_negative", {"--ts", QUORIX_SAMPLE_TS, "--pid-late", "200:-1"}, 2},
                    CommandLine{"corrupt_zero", {"--ts", QUORIX_SAMPLE_TS, "--corrupt-one-in", "0"}, 2},
                    CommandLine{"stray_argument", {"--ts", QUORIX_SAMPLE_TS, "extra"}, 2},
                    CommandLine{"flag_with_value", {"--ts", QUORIX_SAMPLE_TS, "--loop=yes"}, 2},
                    CommandLine{"help", {"--help"}, 0},
                    CommandLine{"missing_file", {"--ts", "/nonexistent/quorix.ts", "--port", "0"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

class SimShutdown : public testing::TestWithParam<int> {};

// Holds four sessions in different states when the signal comes: a client that does not read, half
// a stream request, a running UDP stream and half a control request. None of them may delay or
// spoil the exit.
TEST_P(SimShutdown, SignalWithBusySessionsEndsWithStatusZero) {
  SimProcess sim({"--speed", "1", "--loop", "--control-port", "0"});
  const UniqueFd unread = connect_tcp(sim.stream_port());
  send_text(unread.get(), stream_request(kVideoPid));
  const UniqueFd half_request = connect_tcp(sim.stream_port());
  send_text(half_request.get(), "GET /2");
  const UniqueFd udp_control = connect_tcp(sim.stream_port());
  const UdpListener udp = udp_listener_for(udp_control.get());
  send_text(udp_control.get(), udp_stream_request(kAc3Pid, udp.port));
  const UniqueFd control = connect_tcp(sim.control_port());
  send_text(control.get(), "GET /half");
  // Makes sure that at least the UDP session is really streaming before the signal is sent.
  ASSERT_TRUE(wait_readable(udp.fd.get(), std::chrono::seconds(20)));

  // After this the destructor finds the process no longer running and skips its own SIGTERM.
  EXPECT_EQ(sim.stop(GetParam()), 0);
  for (const int fd : {unread.get(), half_request.get(), udp_control.get()}) {
    EXPECT_TRUE(read_until_closed(fd).closed);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SimShutdown, testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "sigint" : "sigterm"); });

// ---------------------------------------------------- odd transport streams

constexpr std::size_t kTsPacket = 188;

struct FileEdit {
  const char* name;
  // Makes the file to serve from the sample; `clean` gets the same file
  // without what a reader has to skip, for the tests' own reassembly.
  void (*edit)(Bytes& served, Bytes& clean);
  const char* log_line;  // expected in the event log
};

void PrintTo(const FileEdit& c, std::ostream* os) { *os << c.name; }

void start_inside_pes_packets(Bytes& served, Bytes& clean) {
  constexpr std::size_t kDroppedPackets = 20;  // inside the first I-frame
  // Removes 20 * 188 = 3760 bytes, a whole number of packets, so the file still starts on a packet
  // border.
  served.erase(served.begin(), served.begin() + kDroppedPackets * kTsPacket);
  clean = served;
}

void junk_between_packets(Bytes& served, Bytes& clean) {
  // Copied before the junk goes in. The junk lies on a packet border and has no 0x47, so it cannot
  // be taken for a sync byte.
  clean = served;
  const Bytes junk = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  served.insert(served.begin() + 1000 * kTsPacket, junk.begin(), junk.end());
}

void partial_packet_at_end(Bytes& served, Bytes& clean) {
  clean = served;
  served.insert(served.end(), served.begin(), served.begin() + 100);
}

void without_pcr(Bytes& served, Bytes& clean) {
  constexpr std::uint8_t kAdaptationField = 0x20;
  constexpr std::uint8_t kPcrFlag = 0x10;
  for (std::size_t at = 0; at + kTsPacket <= served.size(); at += kTsPacket) {
    // Byte 3 tells whether an adaptation field exists and byte 4 gives its length. With length 0
    // there is no flags byte and byte 5 is already payload, so clearing a bit there would damage
    // the stream.
    if ((served[at + 3] & kAdaptationField) != 0 && served[at + 4] > 0) {
      served[at + 5] = static_cast<std::uint8_t>(served[at + 5] & ~kPcrFlag);
    }
  }
  // Payload bytes are as before, so the reassembly of the edited file is the right reference.
  clean = served;
}

class SimOddFile : public testing::TestWithParam<FileEdit> {};

TEST_P(SimOddFile, ServesWhatAReaderOfTheCleanFileFinds) {
  Bytes served = read_ts_file(QUORIX_SAMPLE_TS);
  Bytes clean;
  GetParam().edit(served, clean);
  // Outlives sim, which is created later and destroyed first, so the file stays in place while it
  // is served.
  TempDir dir;
  const std::string path = dir.file("odd.ts");
  {
    // The stream lives in its own block so that the file is flushed and closed before the
    // simulator opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(served.data()), static_cast<std::streamsize>(served.size()));
  }
  const auto want = reassemble_pids(clean);
  SimProcess sim({"--speed", "0"}, path);
  for (const auto pid : {kVideoPid, kMp2Pid, kAc3Pid}) {
    const Received got = fetch(sim.stream_port(), stream_request(pid));
    EXPECT_EQ(difference(got.bytes, want.at(pid).bytes), "") << hex_name(pid);
    ASSERT_GE(got.bytes.size(), 3u);
    EXPECT_EQ(Bytes(got.bytes.begin(), got.bytes.begin() + 3), (Bytes{0x00, 0x00, 0x01}));
  }
  // Shows that the simulator took the path meant by the case; the same bytes could otherwise come
  // from an edit that had no effect.
  EXPECT_NE(sim.event_log().find(GetParam().log_line), std::string::npos) << sim.event_log();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimOddFile,
    testing::Values(FileEdit{"starts_inside_pes_packets", start_inside_pes_packets, "pacing by the PCR"},
                    FileEdit{"junk_between_packets", junk_between_packets, "skipped 7 bytes"},
                    FileEdit{"partial_packet_at_end", partial_packet_at_end, "skipped 100 bytes"},
                    FileEdit{"without_pcr", without_pcr, "pacing by DTS/PTS"}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards the edit itself: if another sample had a PES packet starting right after the cut, the
// odd-file case would pass without testing anything.
TEST(SimOddFile, CutFileReallyStartsInsideAVideoPesPacket) {
  Bytes served = read_ts_file(QUORIX_SAMPLE_TS);
  Bytes clean;
  start_inside_pes_packets(served, clean);
  for (std::size_t at = 0; at + kTsPacket <= served.size(); at += kTsPacket) {
    // The PID is the low five bits of byte 1 followed by byte 2: 0x41 and 0xff give 0x1ff.
    const unsigned pid = ((served[at + 1] & 0x1fu) << 8) | served[at + 2];
    if (pid != kVideoPid) continue;
    // 0x40 is the payload_unit_start_indicator, set in the packet where a PES packet begins.
    EXPECT_EQ(served[at + 1] & 0x40, 0) << "first video packet must not start a PES packet";
    break;
  }
}

// ------------------------------------------------------- sample variants

TEST(SimSampleVariant, Ac3At640kWithSeveralFramesPerPesIsServedWhole) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg here";
  constexpr std::size_t kAc3FrameBytes = 2560;  // 640 kbit/s at 48 kHz
  TempDir dir;
  const std::string variant = dir.file("variant.ts");
  // The script takes its settings from the environment, so they stand before the command and hold
  // for this run only.
  const std::string command =
      "SAMPLE_DURATION=2 SAMPLE_AC3_BITRATE=640k SAMPLE_PES_PAYLOAD_SIZE=8000 sh " +
      std::string(QUORIX_MAKE_SAMPLE) + " " + variant;
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto pids = reassemble_pids(read_ts_file(variant));
  ASSERT_EQ(pids.count(kAc3Pid), 1u);
  const LengthWalk walk = walk_pes_lengths(pids.at(kAc3Pid).bytes);
  ASSERT_EQ(walk.problem, "");
  EXPECT_LE(*std::max_element(walk.lengths.begin(), walk.lengths.end()), kMaxAudioPesLength);
  // More than 5120 bytes, so at least one packet holds over two frames; otherwise the variant
  // would not be the case this test is for.
  EXPECT_GT(*std::max_element(walk.lengths.begin(), walk.lengths.end()), 2 * kAc3FrameBytes);

  SimProcess sim({"--speed", "0"}, variant);
  const Received got = fetch(sim.stream_port(), stream_request(kAc3Pid));
  EXPECT_EQ(difference(got.bytes, pids.at(kAc3Pid).bytes), "");
}

}  // namespace
}  // namespace simtest
