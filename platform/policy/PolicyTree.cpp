#include "platform/policy/PolicyTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/DescriptorWrites.h"
#include "platform/core/LinuxFiles.h"

namespace hg::policy {
namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string_view> components(std::string_view relative) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= relative.size(); ++i) {
        if (i == relative.size() || relative[i] == '/') {
            if (i > start)
                parts.push_back(relative.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

IoError refused(const std::string& path, const char* what) {
    return IoError{IoError::Kind::Failed, path + " is " + what +
                                              ": the policy directory holds none, so nothing is "
                                              "written or removed through it"};
}

// What the name is, without following it; NotFound when it does not exist.
Expected<mode_t> kindAt(int directory, const std::string& name, const std::string& path) {
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ioError("stat", path, errno);
    return st.st_mode;
}

// The directory `name` of `parent`, never through a link; made first when missing and `create` is
// set. `path` names it in messages.
Expected<UniqueFd> openChildDirectory(int parent, const std::string& name, const std::string& path,
                                      bool create) {
    UniqueFd fd(::openat(parent, name.c_str(), kDirectoryFlags));
    if (!fd.valid() && errno == ENOENT && create) {
        if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST)
            return ioError("mkdir", path, errno);
        fd = UniqueFd(::openat(parent, name.c_str(), kDirectoryFlags));
    }
    if (!fd.valid()) {
        const int err = errno;
        const Expected<mode_t> kind = kindAt(parent, name, path);
        if (kind && S_ISLNK(*kind))
            return refused(path, "a symbolic link");
        return ioError("open", path, err);
    }
    return fd;
}

std::string temporaryName(std::string_view name) {
    return "." + std::string(name) + ".tmp";
}

}  // namespace

Expected<PolicyTree> PolicyTree::open(const std::string& directory, bool create) {
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size())
        return IoError{IoError::Kind::Failed,
                       "the policy directory must be an absolute path "
                       "below the application directory: " +
                           directory};
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    UniqueFd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return ioError("open", parentPath, errno);
    Expected<UniqueFd> fd = openChildDirectory(parent.get(), name, path, create);
    if (!fd)
        return fd.error();
    return PolicyTree(path, std::move(*fd));
}

std::string PolicyTree::path(std::string_view relative) const {
    std::string out = root_;
    for (std::string_view part : components(relative)) {
        out += '/';
        out += part;
    }
    return out;
}

Expected<PolicyTree::Place> PolicyTree::place(std::string_view relative, bool create) const {
    const std::vector<std::string_view> parts = components(relative);
    UniqueFd current(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid())
        return ioError("dup", root_, errno);
    std::string walked = root_;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string name(parts[i]);
        walked += "/" + name;
        Expected<UniqueFd> next = openChildDirectory(current.get(), name, walked, create);
        if (!next)
            return next.error();
        current = std::move(*next);
    }
    return Place{std::move(current), parts.empty() ? std::string() : std::string(parts.back())};
}

Status PolicyTree::checkFileName(const Place& at, std::string_view relative) const {
    const Expected<mode_t> kind = kindAt(at.directory.get(), at.name, path(relative));
    if (!kind)
        return kind.error();
    if (S_ISLNK(*kind))
        return refused(path(relative), "a symbolic link");
    if (!S_ISREG(*kind))
        return IoError{IoError::Kind::Failed, path(relative) + " is not a regular file"};
    return success();
}

Expected<UniqueFd> PolicyTree::openFile(const Place& at, std::string_view relative,
                                        int flags) const {
    UniqueFd fd(::openat(at.directory.get(), at.name.c_str(),
                         flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        const int err = errno;
        if (err == ELOOP || err == ENXIO || err == EISDIR) {
            if (Status checked = checkFileName(at, relative); !checked)
                return checked.error();
        }
        return ioError("open", path(relative), err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ioError("fstat", path(relative), errno);
    if (!S_ISREG(st.st_mode))
        return IoError{IoError::Kind::Failed, path(relative) + " is not a regular file"};
    return fd;
}

Status PolicyTree::makeDirectories(std::string_view relative) {
    Expected<Place> at = place(std::string(relative) + "/.", true);
    if (!at)
        return at.error();
    return success();
}

Expected<UniqueFd> PolicyTree::openDirectory(std::string_view relative) const {
    Expected<Place> at = place(std::string(relative) + "/.", false);
    if (!at)
        return at.error();
    return std::move(at->directory);
}

Expected<bool> PolicyTree::exists(std::string_view relative) const {
    Expected<Place> at = place(relative, false);
    if (!at)
        return at.error();
    const Expected<mode_t> kind = kindAt(at->directory.get(), at->name, path(relative));
    if (!kind && kind.error().kind == IoError::Kind::NotFound)
        return false;
    if (!kind)
        return kind.error();
    return true;
}

Expected<std::string> PolicyTree::read(std::string_view relative) const {
    Expected<Place> at = place(relative, false);
    if (!at)
        return at.error();
    Expected<UniqueFd> fd = openFile(*at, relative, O_RDONLY);
    if (!fd)
        return fd.error();
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError("read", path(relative), errno);
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    if (Status closed = closeChecked(*fd, path(relative)); !closed)
        return closed.error();
    return content;
}

Status PolicyTree::replace(std::string_view relative, std::string_view bytes) {
    const Expected<std::string> current = read(relative);
    if (current && *current == bytes)
        return success();
    if (!current && current.error().kind != IoError::Kind::NotFound)
        return current.error();
    Expected<Place> at = place(relative, false);
    if (!at)
        return at.error();
    const std::string temporary = temporaryName(at->name);
    const std::string temporaryPath = path(relative) + " (" + temporary + ")";
    if (::unlinkat(at->directory.get(), temporary.c_str(), 0) != 0 && errno != ENOENT)
        return ioError("unlink", temporaryPath, errno);
    Status status = [&]() -> Status {
        Place fresh{UniqueFd(::fcntl(at->directory.get(), F_DUPFD_CLOEXEC, 0)), temporary};
        if (!fresh.directory.valid())
            return ioError("dup", path(relative), errno);
        Expected<UniqueFd> fd = openFile(fresh, relative, O_WRONLY | O_CREAT | O_EXCL);
        if (!fd)
            return fd.error();
        if (Status written = writeFully(fd->get(), bytes, temporaryPath); !written)
            return written;
        if (::fsync(fd->get()) != 0)
            return ioError("fsync", temporaryPath, errno);
        if (Status closed = closeChecked(*fd, temporaryPath); !closed)
            return closed;
        if (::renameat(at->directory.get(), temporary.c_str(), at->directory.get(),
                       at->name.c_str()) != 0)
            return ioError("rename", temporaryPath + " to " + path(relative), errno);
        return success();
    }();
    if (!status) {
        (void)::unlinkat(at->directory.get(), temporary.c_str(), 0);
        return status;
    }
    if (::fsync(at->directory.get()) != 0)
        return ioError("fsync", path(relative) + "/..", errno);
    return success();
}

Expected<std::pair<PolicyTree::Place, PolicyTree::Place>> PolicyTree::placesOf(
    std::string_view from, std::string_view to) const {
    Expected<Place> source = place(from, false);
    if (!source)
        return source.error();
    if (Status checked = checkFileName(*source, from); !checked)
        return checked.error();
    Expected<Place> target = place(to, false);
    if (!target)
        return target.error();
    if (Status checked = checkFileName(*target, to);
        !checked && checked.error().kind != IoError::Kind::NotFound)
        return checked.error();
    return std::pair<Place, Place>(std::move(*source), std::move(*target));
}

Status PolicyTree::linkOver(std::string_view existing, std::string_view added) {
    Expected<std::pair<Place, Place>> places = placesOf(existing, added);
    if (!places)
        return places.error();
    const Place* from = &places->first;
    const Place* to = &places->second;
    const std::string temporary = temporaryName(to->name);
    if (::unlinkat(to->directory.get(), temporary.c_str(), 0) != 0 && errno != ENOENT)
        return ioError("unlink", path(added) + " (" + temporary + ")", errno);
    // linkat without AT_SYMLINK_FOLLOW links the name itself, and the name was checked above.
    if (::linkat(from->directory.get(), from->name.c_str(), to->directory.get(), temporary.c_str(),
                 0) != 0) {
        const Expected<std::string> bytes = read(existing);
        if (!bytes)
            return bytes.error();
        return replace(added, *bytes);
    }
    if (::renameat(to->directory.get(), temporary.c_str(), to->directory.get(), to->name.c_str()) !=
        0) {
        const int err = errno;
        (void)::unlinkat(to->directory.get(), temporary.c_str(), 0);
        return ioError("rename", path(added), err);
    }
    return success();
}

Status PolicyTree::remove(std::string_view relative) {
    Expected<Place> at = place(relative, false);
    if (!at)
        return at.error().kind == IoError::Kind::NotFound ? success() : Status(at.error());
    if (Status checked = checkFileName(*at, relative); !checked)
        return checked.error().kind == IoError::Kind::NotFound ? success() : checked;
    if (::unlinkat(at->directory.get(), at->name.c_str(), 0) != 0 && errno != ENOENT)
        return ioError("unlink", path(relative), errno);
    return success();
}

Expected<std::vector<std::string>> PolicyTree::list(std::string_view relative) const {
    Expected<UniqueFd> directory = openDirectory(relative);
    if (!directory)
        return directory.error();
    // fdopendir takes the descriptor over; closedir closes it.
    DIR* stream = ::fdopendir(directory->get());
    if (stream == nullptr)
        return ioError("opendir", path(relative), errno);
    (void)directory->release();
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int readError = errno;
    if (::closedir(stream) != 0 && readError == 0)
        return ioError("closedir", path(relative), errno);
    if (readError != 0)
        return ioError("readdir", path(relative), readError);
    std::sort(names.begin(), names.end());
    return names;
}

Status PolicyTree::rename(std::string_view from, std::string_view to) {
    Expected<std::pair<Place, Place>> places = placesOf(from, to);
    if (!places)
        return places.error();
    const auto& [source, target] = *places;
    if (::renameat(source.directory.get(), source.name.c_str(), target.directory.get(),
                   target.name.c_str()) != 0)
        return ioError("rename", path(from) + " to " + path(to), errno);
    return success();
}

Status PolicyTree::syncFile(std::string_view relative) const {
    Expected<Place> at = place(relative, false);
    if (!at)
        return at.error();
    Expected<UniqueFd> fd = openFile(*at, relative, O_RDONLY);
    if (!fd)
        return fd.error();
    if (::fsync(fd->get()) != 0)
        return ioError("fsync", path(relative), errno);
    return closeChecked(*fd, path(relative));
}

Status PolicyTree::syncDirectory(std::string_view relative) const {
    Expected<UniqueFd> directory = openDirectory(relative);
    if (!directory)
        return directory.error();
    if (::fsync(directory->get()) != 0)
        return ioError("fsync", path(relative), errno);
    return closeChecked(*directory, path(relative));
}

}  // namespace hg::policy
