// TrustedHive: whether root may run the start-up commands of an application directory's registry
// store. Root runs what the HKEY_LOCAL_MACHINE hive says, so the hive must be one that nobody but
// root and the state's owner could have written or put in place:
//
//   the hive                 a regular file (no link) of root's or the state's owner, that no
//                            group and nobody else may write
//   registry/                a directory (no link) of root's or the state's owner, the same
//   the application          directories of root's that no group and nobody else may write, but
//   directory and each one   where the sticky bit keeps others from moving root's entries (/tmp)
//   above it up to /
//
// The state's owner is the user hgkeeper runs as on an installed system: the owner of the
// set-user-ID hgkeeper in the application directory, when that user also owns data/. Without such
// a keeper only root is trusted. A hive (or registry/) that does not exist is no refusal: there is
// nothing to run, and nobody else could put one there.
#pragma once

#include <optional>
#include <string>

namespace hg::keeper {

// Why root must not run the commands of the hive at `hivePath` (the path the store reads, under the
// canonical `applicationDirectory`); nothing when it may.
std::optional<std::string> untrustedHive(const std::string& applicationDirectory,
                                         const std::string& hivePath);

}  // namespace hg::keeper
