#pragma once
// A process-wide request to stop: a stop signal or a time limit sets it, and
// every blocking wait on a file the user named (a pipe, a FIFO) watches it
// too, so such a wait never outlives the request.

namespace platform {

// Sets the request. Safe in a signal handler; repeating it does no harm.
void RequestStop();
bool StopRequested();
// A descriptor that polls readable once the request is set (never 0, 1 or
// 2, so a closed standard stream cannot be mistaken for it); -1 when none
// could be made, and then only StopRequested tells.
int StopRequestDescriptor();

// A new descriptor for fd numbered 3 or above (close-on-exec), the original
// closed: descriptors a program makes for itself never take the place of a
// closed standard stream. Answers fd unchanged when it already is >= 3, -1
// on failure (fd closed).
int AboveStandardStreams(int fd);

}  // namespace platform
