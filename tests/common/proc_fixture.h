// What the kernel tells of a process (its /proc files), for the tests and benchmarks that
// watch the programs they start.
#pragma once

#include <sys/types.h>

namespace testproc {

// The resident memory of the process in KiB (VmRSS), -1 when it cannot be read.
long ResidentKb(pid_t pid);

}  // namespace testproc
