// DescriptorWrites: writing to a descriptor and closing it with every error reported, for the
// file layers that work on descriptors (LinuxFiles, the policy writer's tree).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg {

// Writes all the bytes (again after a short write or EINTR); `path` names the file in the error.
Status writeFully(int fd, std::string_view bytes, const std::string& path);
// close(2) with its error reported: a delayed write error shows up there.
Status closeChecked(UniqueFd& fd, const std::string& path);

}  // namespace hg
