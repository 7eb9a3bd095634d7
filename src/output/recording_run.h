#pragma once
// What an output loop asks of the recording it runs in: the channels as the command line describes
// them, the once-per-cycle tick (time limit, progress, status), the orderly end and what follows
// the loss of a stream. The program on top provides it; the loops below know only this.
#include <cstdint>
#include <memory>
#include <vector>

#include "index/sequence_header.h"
#include "input/cstream.h"
#include "output/output_stream.h"
#include "output/shown_streams.h"

class recording_run {
 public:
  virtual ~recording_run() = default;

  // The streams that take part ("-retry" may leave out a PID that delivers nothing) ...
  virtual int stream_count() const = 0;
  // ... and the command-line place (from 0, of all PIDs given) of the i-th of them.
  virtual int stream_place(int index) const { return index; }
  virtual int pid_count() const { return stream_count(); }
  // Stream i's channel.
  virtual std::unique_ptr<CStream> open_channel(int index, stream_kind kind) const = 0;
  // shown: what the loop makes of each channel's stream (its id as written, its drift).
  virtual void tick(const std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown) = 0;
  // Ends the recording in order and the process with status 0.
  [[noreturn]] virtual void finish(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                                   const std::vector<output_stream*>& files) = 0;
  // A stream was lost and the files ended in order: returns when the channels are to be opened
  // again, or ends the process.
  virtual void after_loss(std::vector<std::unique_ptr<CStream>>& channels, const shown_streams& shown,
                          const std::vector<output_stream*>& files, const char* message) = 0;
  // Every stream delivers (again).
  virtual void streams_deliver() = 0;
  // Whether the streams are to be opened anew at this file change (a PID that was left out
  // delivers again): the loop then ends what reads the channels and calls restart_at_file_change.
  virtual bool restart_due() const { return false; }
  // The loop ended a file in order (a file change, not the stop) and would begin the next: true
  // when the streams are to be opened anew first (a PID that was left out delivers again); the
  // channels are closed then, and the files (standard output goes on), as after a loss.
  virtual bool restart_at_file_change(std::vector<std::unique_ptr<CStream>>&, const shown_streams&,
                                      const std::vector<output_stream*>&) {
    return false;
  }
  // -dvd: a group of pictures went into the file opened last, its sequence header in format, its
  // first picture at pts (90 kHz ticks).
  virtual void group_written(double pts, const sequence_header_fields& format) = 0;
};
