#include "platform/core/TurnLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/DescriptorWrites.h"
#include "platform/core/LinuxFiles.h"

namespace hg {
namespace {

// 0 once the exclusive flock is held; else the errno (EWOULDBLOCK: another holder).
int flockNow(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int flockAsleep(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// What the caller and the waiting thread share. The thread alone touches the descriptors until it
// has finished; the caller reads them only after.
struct Wait {
    std::string linePath;
    std::string lockPath;
    UniqueFd line;
    UniqueFd lock;
    bool inLine = false;  // the line was taken before the thread started

    std::mutex mutex;
    std::condition_variable finishedSignal;
    bool finished = false;
    bool abandoned = false;  // the caller gave up: nobody takes the lock from the thread
    std::optional<IoError> error;
};

void waitAsleep(Wait& wait) {
    std::optional<IoError> error;
    if (!wait.inLine) {
        if (const int err = flockAsleep(wait.line.get()); err != 0)
            error = ioError("flock", wait.linePath, err);
    }
    if (!error) {
        if (const int err = flockAsleep(wait.lock.get()); err != 0)
            error = ioError("flock", wait.lockPath, err);
    }
    // Leaving the line lets the next writer wait right behind this one.
    if (const Status left = closeChecked(wait.line, wait.linePath); !left && !error)
        error = left.error();

    const std::lock_guard guard(wait.mutex);
    wait.finished = true;
    wait.error = std::move(error);
    if (wait.abandoned) {
        // Released at once. Nothing was written through this descriptor, so a failed close loses
        // nothing, and there is nobody left to tell.
        wait.lock.close();
    }
    wait.finishedSignal.notify_one();
}

extern "C" void* waitingThread(void* argument) {
    const std::unique_ptr<std::shared_ptr<Wait>> wait(
        static_cast<std::shared_ptr<Wait>*>(argument));
    waitAsleep(**wait);
    return nullptr;
}

IoError threadError(const std::string& lockPath, const char* call, int err) {
    return IoError{IoError::Kind::Failed,
                   "lock " + lockPath + ": " + call + ": " + std::strerror(err)};
}

// Starts the detached thread that waits for the line (unless held) and then the lock.
Status startWaiting(const std::shared_ptr<Wait>& wait) {
    pthread_attr_t attributes;
    if (const int err = ::pthread_attr_init(&attributes); err != 0)
        return threadError(wait->lockPath, "pthread_attr_init", err);
    int err = ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto handed = std::make_unique<std::shared_ptr<Wait>>(wait);
    pthread_t thread;
    if (err == 0) {
        err = ::pthread_create(&thread, &attributes, waitingThread, handed.get());
        if (err == 0)
            handed.release();  // the thread owns it now
    }
    const int destroyed = ::pthread_attr_destroy(&attributes);
    if (err != 0)
        return threadError(wait->lockPath, "pthread_create", err);
    if (destroyed != 0)
        return threadError(wait->lockPath, "pthread_attr_destroy", destroyed);
    return success();
}

}  // namespace

Expected<UniqueFd> takeLockInTurn(const std::string& directory, UniqueFd lockFile,
                                  const std::string& lockPath, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto wait = std::make_shared<Wait>();
    wait->linePath = directory + "/" + std::string(kLineFile);
    wait->lockPath = lockPath;
    wait->lock = std::move(lockFile);
    // Made, and opened read-only, as the lock file is: never through a link, never a FIFO's wait.
    wait->line = UniqueFd(::open(wait->linePath.c_str(),
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!wait->line.valid())
        return ioError("open", wait->linePath, errno);
    struct stat st {};
    if (::fstat(wait->line.get(), &st) != 0)
        return ioError("fstat", wait->linePath, errno);
    if (!S_ISREG(st.st_mode))
        return IoError{IoError::Kind::Failed, wait->linePath + " is not a regular file"};

    // Nobody in line and nobody holding the lock: no thread needed.
    int err = flockNow(wait->line.get());
    if (err != 0 && err != EWOULDBLOCK)
        return ioError("flock", wait->linePath, err);
    wait->inLine = err == 0;
    if (wait->inLine) {
        err = flockNow(wait->lock.get());
        if (err == 0) {
            if (const Status left = closeChecked(wait->line, wait->linePath); !left)
                return left.error();
            return std::move(wait->lock);
        }
        if (err != EWOULDBLOCK)
            return ioError("flock", lockPath, err);
    }

    if (const Status started = startWaiting(wait); !started)
        return started.error();
    std::unique_lock guard(wait->mutex);
    if (!wait->finishedSignal.wait_until(guard, deadline, [&] { return wait->finished; })) {
        wait->abandoned = true;
        return IoError{IoError::Kind::Failed,
                       "lock " + lockPath +
                           ": another program is still changing the files there (waited " +
                           std::to_string(bound.count()) + " ms)"};
    }
    if (wait->error)
        return *wait->error;
    return std::move(wait->lock);
}

}  // namespace hg
