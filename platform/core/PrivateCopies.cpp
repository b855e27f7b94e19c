#include "platform/core/PrivateCopies.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/DescriptorWrites.h"
#include "platform/core/LinuxFiles.h"
#include "platform/core/UniqueFd.h"

namespace hg {

Status PrivateCopies::makeDirectory() {
    std::string base = "/tmp";
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] == '/')
            base = value;
    }
    std::string name = base + "/hallgard-pro-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)  // 0700
        return ioError("mkdtemp", name, errno);
    directory_ = std::move(name);
    return success();
}

Expected<std::string> PrivateCopies::write(std::string_view name, std::string_view bytes) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return IoError{IoError::Kind::Failed, "no plain file name: " + std::string(name)};
    UniqueFd fd;
    std::string path;
    // A directory removed since (a cleaner of the temporary directory) is made anew, once.
    for (int attempt = 0; !fd.valid(); ++attempt) {
        if (directory_.empty()) {
            if (const Status made = makeDirectory(); !made)
                return made.error();
        }
        path = directory_ + "/" + std::string(name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return ioError("unlink", path, errno);
        fd = UniqueFd(
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid() && (errno != ENOENT || attempt > 0))
            return ioError("open", path, errno);
        if (!fd.valid())
            directory_.clear();
    }
    if (const Status written = writeFully(fd.get(), bytes, path); !written)
        return written.error();
    if (const Status closed = closeChecked(fd, path); !closed)
        return closed.error();
    return path;
}

}  // namespace hg
