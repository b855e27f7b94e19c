#include "platform/core/LinuxFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/core/Ascii.h"
#include "platform/core/DescriptorWrites.h"
#include "platform/core/TurnLock.h"
#include "platform/core/UniqueFd.h"

namespace hg {
namespace {

std::vector<std::string_view> components(std::string_view relative) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '\\' || relative[i] == '/') {
            if (i > start)
                parts.push_back(relative.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `directory` that matches `name` ignoring ASCII case, if any.
std::optional<std::string> matchingEntry(const std::string& directory, std::string_view name) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (ascii::equalIgnoringCase(candidate, name) && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    ::closedir(dir);  // read-only directory stream: nothing to lose if it fails
    return best;
}

const char* kindOf(mode_t mode) {
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a plain file";
}

IoError notRegular(const std::string& path, mode_t mode) {
    return IoError{IoError::Kind::Failed,
                   "open " + path + ": not a regular file (" + kindOf(mode) + ")"};
}

// Opens a regular file only: never through a symbolic link at its own name, never waiting for the
// other end of a FIFO or for a device.
Expected<UniqueFd> openRegular(const std::string& path, int flags, mode_t mode = 0666) {
    UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    struct stat st {};
    if (!fd.valid()) {
        const int err = errno;
        // ELOOP: a link refused by O_NOFOLLOW; ENXIO: a FIFO without reader; EISDIR: a directory
        // opened for writing.
        if ((err == ELOOP || err == ENXIO || err == EISDIR || err == EEXIST) &&
            ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return notRegular(path, st.st_mode);
        }
        return ioError("open", path, err);
    }
    if (::fstat(fd.get(), &st) != 0)
        return ioError("fstat", path, errno);
    if (!S_ISREG(st.st_mode))
        return notRegular(path, st.st_mode);
    return fd;
}

// The writers' locks this thread holds, by lock-file path, with how deep each is nested.
struct HeldLock {
    UniqueFd fd;
    int depth = 0;
};
thread_local std::map<std::string, HeldLock> heldLocks;

}  // namespace

IoError ioError(std::string_view operation, std::string_view what, int errorNumber) {
    IoError error;
    error.kind = errorNumber == ENOENT ? IoError::Kind::NotFound : IoError::Kind::Failed;
    error.message = std::string(operation) + " " + std::string(what) + ": " +
                    std::generic_category().message(errorNumber);
    return error;
}

LinuxFiles::LinuxFiles(std::string applicationDirectory, NewNames newNames)
    : root_(std::move(applicationDirectory)), newNames_(newNames) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string LinuxFiles::resolve(std::string_view relativePath) const {
    std::string path = root_;
    bool existing = true;  // once a component is missing, nothing below it can be matched
    for (std::string_view part : components(relativePath)) {
        const std::string base = path;
        if (path.empty() || path.back() != '/')
            path += '/';
        if (existing) {
            const std::string exact = path + std::string(part);
            if (entryExists(exact)) {
                path = exact;
                continue;
            }
            if (auto match = matchingEntry(base, part)) {
                path += *match;
                continue;
            }
            existing = false;
        }
        for (char c : part) path += newNames_ == NewNames::LowerCase ? ascii::lower(c) : c;
    }
    return path;
}

bool LinuxFiles::exists(std::string_view relativePath) const {
    struct stat st {};
    return ::stat(resolve(relativePath).c_str(), &st) == 0;
}

Expected<std::string> LinuxFiles::readAll(std::string_view relativePath) const {
    const std::string path = resolve(relativePath);
    Expected<UniqueFd> opened = openRegular(path, O_RDONLY);
    if (!opened)
        return opened.error();
    UniqueFd& fd = *opened;
    // Sized once from fstat (one byte more, so the read that sees the end needs no growth):
    // growing a multi-megabyte string by 64 KiB steps costs more than the read itself. The loop
    // still reads to the end should the file be longer by then.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ioError("fstat", path, errno);
    std::string content(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size())
            content.resize(filled + 65536);
        const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError("read", path, errno);
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    content.resize(filled);
    if (auto closed = closeChecked(fd, path); !closed)
        return closed.error();
    return content;
}

Status LinuxFiles::writeNew(const std::string& path, int flags, std::string_view bytes, bool sync) {
    Expected<UniqueFd> opened = openRegular(path, O_WRONLY | O_CREAT | flags);
    if (!opened)
        return opened.error();
    UniqueFd& fd = *opened;
    if (auto written = writeFully(fd.get(), bytes, path); !written)
        return written;
    if (sync && ::fsync(fd.get()) != 0)
        return ioError("fsync", path, errno);
    return closeChecked(fd, path);
}

Status LinuxFiles::writeAll(std::string_view relativePath, std::string_view bytes, bool sync) {
    // O_TRUNC takes effect only on the regular file openRegular accepts: links are not followed,
    // and FIFOs, devices and directories are refused before a byte is written.
    return writeNew(resolve(relativePath), O_TRUNC, bytes, sync);
}

Status LinuxFiles::createNew(std::string_view relativePath, std::string_view bytes, bool sync) {
    return writeNew(resolve(relativePath), O_EXCL, bytes, sync);
}

Status LinuxFiles::append(std::string_view relativePath, std::string_view bytes) {
    return writeNew(resolve(relativePath), O_APPEND, bytes, false);
}

Status LinuxFiles::remove(std::string_view relativePath) {
    const std::string path = resolve(relativePath);
    if (::unlink(path.c_str()) != 0)
        return ioError("unlink", path, errno);
    return success();
}

Status LinuxFiles::rename(std::string_view fromRelative, std::string_view toRelative) {
    const std::string from = resolve(fromRelative);
    const std::string to = resolve(toRelative);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return ioError("rename", from + " to " + to, errno);
    }
    return success();
}

Status LinuxFiles::link(std::string_view existingRelative, std::string_view newRelative) {
    const std::string existing = resolve(existingRelative);
    const std::string added = resolve(newRelative);
    if (::link(existing.c_str(), added.c_str()) != 0) {
        return ioError("link", existing + " to " + added, errno);
    }
    return success();
}

Status LinuxFiles::syncDirectory(std::string_view relativeDirectory) {
    const std::string path = resolve(relativeDirectory);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return ioError("open", path, errno);
    if (::fsync(fd.get()) != 0)
        return ioError("fsync", path, errno);
    return closeChecked(fd, path);
}

Expected<WriterLock> LinuxFiles::lockWriters(std::string_view relativeDirectory) {
    const std::string path = resolve(std::string(relativeDirectory) + "\\.lock");
    auto release = [path] {
        const auto held = heldLocks.find(path);
        if (held != heldLocks.end() && --held->second.depth == 0)
            heldLocks.erase(held);  // closing the descriptor drops the flock
    };
    if (const auto held = heldLocks.find(path); held != heldLocks.end()) {
        ++held->second.depth;
        return WriterLock(release);
    }
    // Read-only is enough for flock, and lets writers of other accounts share a lock file that
    // one of them created.
    Expected<UniqueFd> opened = openRegular(path, O_RDONLY | O_CREAT);
    if (!opened)
        return opened.error();
    const std::string directory = resolve(relativeDirectory);
    Expected<UniqueFd> taken = takeLockInTurn(directory, std::move(*opened), path, lockWait_);
    if (!taken)
        return taken.error();
    heldLocks[path] = HeldLock{std::move(*taken), 1};
    return WriterLock(release);
}

}  // namespace hg
