// TurnLock: the wait for a directory's writers' lock — asleep in the kernel, in turn, and bounded.
//
// The lock is an flock on a lock file of the directory. Waiting in flock alone is not fair: the
// kernel wakes the waiter when the holder lets go, but a holder that goes on to its next change
// may take the lock again before the woken waiter runs, and so again and again. So a writer lines
// up first: it takes an flock on the directory's line file (".line", beside the lock file), then
// the lock, and only then leaves the line. A holder that comes back for the lock finds the line
// taken by the writer waiting for it and waits behind it: two writers in a loop take turns. The
// line is a file and not the directory itself: on an installed system anyone may open the
// directory, and anyone who could hold the line would keep every writer waiting, while the keeper's
// line file opens for the keeper alone.
//
// flock has no time limit, so a wait that cannot be served at once runs on a thread of its own
// while the caller waits for its outcome up to the bound. A caller that gives up leaves that
// thread behind, which releases the line and the lock as soon as it gets them. No signal and no
// timer is involved: safe in any program, the privileged keeper included.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg {

// The line file of a directory, beside its lock file.
inline constexpr std::string_view kLineFile = ".line";

// Takes the lock on `lockFile` (open, at `lockPath`), lining up at the line file of `directory`
// (the path of the directory holding it; the line file is made there when missing), waiting at
// most `bound`. On success the descriptor that holds the lock:
// closing it releases the lock. A wait past the bound fails with "lock <lockPath>: another
// program is still changing the files there (waited N ms)".
Expected<UniqueFd> takeLockInTurn(const std::string& directory, UniqueFd lockFile,
                                  const std::string& lockPath, std::chrono::milliseconds bound);

}  // namespace hg
