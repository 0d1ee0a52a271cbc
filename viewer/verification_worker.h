// What the viewer's worker process (sorvani-verifier) answers with: its exit codes.
#pragma once

namespace sorvani {

inline constexpr int kWorkerDone = 0;             // the result line (or nothing) on standard output
inline constexpr int kWorkerUsage = 2;            // wrong arguments
inline constexpr int kWorkerComponentFailed = 3;  // the component's status, 8 hex digits, on standard output
inline constexpr int kWorkerFailed = 4;           // the reason on standard error

// Set in a worker's environment: it lowers its own priority (a batch's worker gives way to the
// user's windows).
inline constexpr const char* kWorkerBackgroundVariable = "SORVANI_WORKER_BACKGROUND";

}  // namespace sorvani
