#pragma once

#include <sys/resource.h>

#include <cstddef>

// What every worker process does for itself: it reads and writes only the
// descriptors each request brings; the limit on its memory was set before it
// started, the one on its processor time it sets itself before each file.

// Before anything is read: no core, even where cores go to a program, which
// the size limit of 0 does not stop; no other process of the user's may
// trace it; and a heap that fits the bounded address space. Returns the
// processor seconds each file may take, from the arguments, or 0 when they
// give none.
long BeginWorker(int argc, char** argv);

// The next file may use `seconds` of processor time more than the worker has
// used so far; then the kernel ends the worker.
void AllowSeconds(rlim_t seconds);

// The next request, of exactly `requestBytes`, with from `fewest` to `most`
// descriptors, the others left -1. False when the program has closed its
// end, or sent what no program sends.
bool ReceiveRequest(void* request, size_t requestBytes, int* fds, int fewest, int most);

// False when the program is gone.
bool SendReply(const void* reply, size_t replyBytes);
