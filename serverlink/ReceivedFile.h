// ReceivedFile: a file received whole from the data server (already in data-file form, see
// accountstore's WholeReply) written over a single local file through the account store's replace:
// the old file stays whole until the new one is complete and durable. A set of files goes through
// StagedSet instead.
#pragma once

#include <string_view>

#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg::serverlink {

Status writeReceivedFile(Files& files, std::string_view path, std::string_view file);

}  // namespace hg::serverlink
