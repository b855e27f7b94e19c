// ReceivedFile: turns a reply of the data server into a local file by the CR rule (a line ends at
// each CR, every other byte is data, what follows the last CR is dropped), written through the
// account store's replace: the old file stays whole until the new one is complete and durable.
#pragma once

#include <string_view>

#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg::serverlink {

Status writeReceivedFile(Files& files, std::string_view path, std::string_view reply);

}  // namespace hg::serverlink
