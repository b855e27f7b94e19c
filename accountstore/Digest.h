// Digest: the SHA-256 of a text in lower-case hex, the one fingerprint of file contents that the
// account store and hgkeeper compare (a received set's record, the keeper's file versions).
#pragma once

#include <string>
#include <string_view>

namespace hg {

std::string sha256Hex(std::string_view bytes);
// True when the text is such a digest: 64 lower-case hex digits.
bool isSha256Hex(std::string_view text);

}  // namespace hg
