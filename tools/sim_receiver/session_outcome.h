#pragma once

namespace sim {

// Why a step of a session stopped; anything but kOk ends the session.
enum class Outcome { kOk, kStopped, kClientClosed, kDeadline, kFailed };

inline const char* describe(Outcome outcome) {
  switch (outcome) {
    case Outcome::kOk: return "done";
    case Outcome::kStopped: return "shutting down";
    case Outcome::kClientClosed: return "client closed";
    case Outcome::kDeadline: return "time limit reached";
    case Outcome::kFailed: return "socket error";
  }
  return "?";
}

}  // namespace sim
