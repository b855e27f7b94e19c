// MemoryFiles: hg::Files held in memory, for fuzzing and for tests that need no disk.
//
// Paths are matched without regard to ASCII case and separator (\ or /); every directory exists.
// Links are not supported, so rewrites keep their previous copy by writing it. Nothing is shared
// with another process, so there is nothing to lock.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/core/Files.h"

namespace hg::fake {

class MemoryFiles : public Files {
public:
    // The files as they are now, by their folded path ("/data/pfile.ini").
    const std::map<std::string, std::string>& contents() const { return files_; }

    std::string resolve(std::string_view relativePath) const override;
    bool exists(std::string_view relativePath) const override;
    Expected<std::string> readAll(std::string_view relativePath) const override;
    Status writeAll(std::string_view relativePath, std::string_view bytes, bool sync) override;
    Status createNew(std::string_view relativePath, std::string_view bytes, bool sync) override;
    Status append(std::string_view relativePath, std::string_view bytes) override;
    Status remove(std::string_view relativePath) override;
    Status rename(std::string_view fromRelative, std::string_view toRelative) override;
    Status syncDirectory(std::string_view relativeDirectory) override;

private:
    std::map<std::string, std::string> files_;
};

}  // namespace hg::fake
