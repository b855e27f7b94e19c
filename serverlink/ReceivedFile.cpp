#include "serverlink/ReceivedFile.h"

#include "accountstore/SafeRewrite.h"

namespace hg::serverlink {

Status writeReceivedFile(Files& files, std::string_view path, std::string_view file) {
    // The bytes kept as the previous copy are the ones replaced: no other writer comes between.
    Expected<WriterLock> lock = files.lockWriters(directoryOf(path));
    if (!lock)
        return lock.error();
    Expected<std::string> old = files.readAll(path);
    if (!old && old.error().kind != IoError::Kind::NotFound)
        return old.error();
    return replaceFile(files, path, old ? std::string_view(*old) : std::string_view(), file)
        .status();
}

}  // namespace hg::serverlink
