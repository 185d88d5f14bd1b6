// Watching a process that strace holds in a system call (delay_enter or
// delay_exit), so that a test can act at that exact step: which call the
// process sits in, and a wait for a condition without fixed sleeps.
//
//   const pid_t tool = waitForChildRunning(straceProcess, "/usr/bin/tool");
//   if (waitUntil([&] { return isInSyscall(tool, SYS_linkat); }))
//       ::kill(tool, SIGKILL);
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace marv::testsupport {

// Whether `pid` sits in system call `number` now (at its entry or exit stop
// under a tracer, or blocked in it), as /proc/PID/syscall tells.
[[nodiscard]] bool isInSyscall(pid_t pid, long number);

// Polls `condition` until it holds (true) or `timeout` passes (false).
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The child of `parent` that runs `program` (a path; e.g. the program strace
// started, not the children strace makes to probe the kernel), waiting for
// it to appear; -1 when none came within `timeout`.
[[nodiscard]] pid_t waitForChildRunning(pid_t parent, const std::string& program,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Whether `pid` still runs: neither gone nor a zombie.
[[nodiscard]] bool isAlive(pid_t pid);

} // namespace marv::testsupport
