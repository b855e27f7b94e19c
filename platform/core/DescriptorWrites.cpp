#include "platform/core/DescriptorWrites.h"

#include <unistd.h>

#include <cerrno>

#include "platform/core/LinuxFiles.h"

namespace hg {

Status writeFully(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ioError("write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return success();
}

Status closeChecked(UniqueFd& fd, const std::string& path) {
    if (const int err = fd.close(); err != 0)
        return ioError("close", path, err);
    return success();
}

}  // namespace hg
