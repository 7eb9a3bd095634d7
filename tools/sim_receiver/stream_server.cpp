/*
 * Runs one acceptor thread that waits for connections, starts a thread for each and joins those
 * that are done. A session thread reports its end through a shared flag, so the acceptor can tell
 * without blocking which threads to join. The stop signal wakes the acceptor, which joins the
 * remaining sessions before it ends itself.
 */
#include "stream_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "event_log.h"
#include "socket_util.h"
#include "stop_signal.h"
#include "stream_session.h"
#include "wait_for_fd.h"

namespace sim {

StreamServer::StreamServer(UniqueFd listener, const ServedMedia& media, SessionSettings settings,
                           EventLog& log, StopSignal& stop)
    : listener_(std::move(listener)),
      media_(media),
      settings_(std::move(settings)),
      log_(log),
      stop_(stop) {}

// The threads use references to members and to the caller's objects, so they must be gone before
// this object is. Joining the acceptor is enough, as it joins the sessions first.
StreamServer::~StreamServer() {
  stop_.request();
  if (acceptor_.joinable()) acceptor_.join();
}

void StreamServer::start() { acceptor_ = std::thread([this] { accept_loop(); }); }

void StreamServer::accept_loop() {
  while (!stop_.requested()) {
    const Wake wake = wait_for_fd(listener_.get(), POLLIN, stop_, std::nullopt);
    if (wake == Wake::kFailed) {
      log_.write(std::string("stream server: poll: ") + std::strerror(errno));
      break;
    }
    if (wake == Wake::kStopped) break;
    if (wake == Wake::kReady) accept_one();
    reap_finished();
  }
  // After a failed poll nobody has requested a stop, so the joins then last until the sessions end
  // by themselves.
  for (auto& session : sessions_) session.thread.join();
  sessions_.clear();
}

void StreamServer::accept_one() {
  sockaddr_in peer{};
  UniqueFd client = accept_nonblocking(listener_.get(), peer);
  if (!client.valid()) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      log_.write(std::string("stream server: accept: ") + std::strerror(errno));
    }
    return;
  }
  // Taken before the limit is checked, so a refused connection has its own number in the log.
  const std::uint64_t id = next_id_++;
  if (sessions_.size() >= kMaxSessions) {
    log_.write("session " + std::to_string(id) + ": refused, too many connections from " +
               format_endpoint(peer));
    return;
  }
  // Owned jointly by the thread and its list entry, so neither depends on the other's lifetime.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto session = std::make_shared<StreamSession>(id, std::move(client), peer, media_, settings_,
                                                 log_, stop_);
  std::thread thread([session, finished] {
    session->run();
    finished->store(true);
  });
  sessions_.push_back({std::move(thread), std::move(finished)});
}

void StreamServer::reap_finished() {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (it->finished->load()) {
      // Hardly waits, since setting the flag is the last thing the thread does.
      it->thread.join();
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace sim
