#include "platform/fake/core/MemoryFiles.h"

#include <cerrno>

#include "platform/core/Ascii.h"
#include "platform/core/LinuxFiles.h"

namespace hg::fake {

std::string MemoryFiles::resolve(std::string_view relativePath) const {
    std::string path;
    for (char c : relativePath) {
        if (c == '\\' || c == '/') {
            if (path.empty() || path.back() != '/')
                path += '/';
        } else {
            path += ascii::lower(c);
        }
    }
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

bool MemoryFiles::exists(std::string_view relativePath) const {
    return files_.contains(resolve(relativePath));
}

Expected<std::string> MemoryFiles::readAll(std::string_view relativePath) const {
    const auto found = files_.find(resolve(relativePath));
    if (found == files_.end())
        return ioError("open", resolve(relativePath), ENOENT);
    return found->second;
}

Status MemoryFiles::writeAll(std::string_view relativePath, std::string_view bytes, bool) {
    files_[resolve(relativePath)] = std::string(bytes);
    return success();
}

Status MemoryFiles::createNew(std::string_view relativePath, std::string_view bytes, bool) {
    const auto [at, created] = files_.try_emplace(resolve(relativePath), bytes);
    if (!created)
        return ioError("open", at->first, EEXIST);
    return success();
}

Status MemoryFiles::append(std::string_view relativePath, std::string_view bytes) {
    files_[resolve(relativePath)] += bytes;
    return success();
}

Status MemoryFiles::remove(std::string_view relativePath) {
    if (files_.erase(resolve(relativePath)) == 0)
        return ioError("unlink", resolve(relativePath), ENOENT);
    return success();
}

Status MemoryFiles::rename(std::string_view fromRelative, std::string_view toRelative) {
    const auto found = files_.find(resolve(fromRelative));
    if (found == files_.end())
        return ioError("rename", resolve(fromRelative), ENOENT);
    std::string bytes = std::move(found->second);
    files_.erase(found);
    files_[resolve(toRelative)] = std::move(bytes);
    return success();
}

Status MemoryFiles::syncDirectory(std::string_view) {
    return success();
}

}  // namespace hg::fake
