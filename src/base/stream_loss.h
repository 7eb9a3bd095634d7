#pragma once
// A wait that gave up on its stream (the receiver fell silent, the connection ended, the consumer
// took nothing) throws stream_lost with the waiting operation's message. A list whose consumer
// took nothing keeps its loss until the consumer needs the stream; the output loop catches it, ends its
// files in order, and ends the recording with the first loss's message, or with "-retry" connects
// the receiver again (recording_session::after_loss decides).
struct stream_lost {
  const char* message;
};

// Records the loss (the first of a run is the one reported) and throws stream_lost.
[[noreturn]] void stream_lost_here(const char* message);
// Records the loss without throwing: it is reported where the stream is next needed.
void note_stream_loss(const char* message);

// The message of the first loss since the last clear_stream_loss, or nullptr.
const char* first_stream_loss();
// Makes the first loss's line of context (set by the thread that lost its stream) the calling
// thread's, for the fatal message that follows.
void adopt_first_loss_context();
void clear_stream_loss();

// Whether a loss ends the recording (the default) or the receiver is connected again ("-retry").
bool loss_ends_recording();
void retry_after_loss(bool on);

// A connection to the receiver that could not be made: with "-retry" a loss like any other,
// otherwise the end of the process with the message.
[[noreturn]] void connection_failed(const char* message);
