#pragma once
// Graceful stop on SIGINT and SIGTERM for the host tools: the handler only
// records the request; the tool's loop polls StopRequested() and winds down
// in its own order (the handler never exits the process).

namespace zolhost {

// Installs the handler for SIGINT and SIGTERM (without SA_RESTART, so a
// blocking read or sleep in the main thread returns early with EINTR).
void InstallStopHandlers();

// True once a stop signal has arrived or the platform's stop request was set
// (a time limit); async-signal-safe to read.
bool StopRequested();

// The number of the first stop signal received, 0 if none.
int StopSignalNumber();

}  // namespace zolhost
