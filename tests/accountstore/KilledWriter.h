// KilledWriter: a writer run in a child process and killed at a chosen moment, for the tests that
// show what a write cut short by SIGKILL leaves behind.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hg::testing {

// Starts a child that runs `work` and ends with its exit code; never returns in the child.
template <class Work>
pid_t spawn(Work&& work) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work());
    return child;
}

// Waits, SIGKILLs the child and reaps it: true when the kill ended it (it had not failed before).
inline bool killedAfter(pid_t child, long microseconds) {
    ::usleep(static_cast<useconds_t>(microseconds));
    int status = 0;
    return ::kill(child, SIGKILL) == 0 && ::waitpid(child, &status, 0) == child &&
           WIFSIGNALED(status);
}

}  // namespace hg::testing
