#pragma once
// Thrown out of a wait in a buffer or list whose channel is being destroyed, so that the reader
// and scanner threads unwind and can be joined before their storage goes.
struct stream_stopped {};
