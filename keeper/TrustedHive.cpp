#include "keeper/TrustedHive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace hg::keeper {
namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

std::string ownerText(uid_t uid) {
    return "user " + std::to_string(uid);
}

// The owner of the set-user-ID hgkeeper beside the store, when it also owns data/.
std::optional<uid_t> stateOwner(const std::string& applicationDirectory) {
    struct stat keeper {};
    struct stat data {};
    if (::lstat((applicationDirectory + "/hgkeeper").c_str(), &keeper) != 0 ||
        !S_ISREG(keeper.st_mode) || (keeper.st_mode & S_ISUID) == 0)
        return std::nullopt;
    if (::lstat((applicationDirectory + "/data").c_str(), &data) != 0 || !S_ISDIR(data.st_mode) ||
        data.st_uid != keeper.st_uid)
        return std::nullopt;
    return keeper.st_uid;
}

// The refusal for one entry of the chain; `missing` is set when it does not exist.
std::optional<std::string> check(const std::string& path, bool directory, bool ownerMayBeState,
                                 std::optional<uid_t> state, bool& missing) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            missing = true;
            return std::nullopt;
        }
        return path + " cannot be examined: " + std::strerror(errno);
    }
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return path + (directory ? " is not a directory" : " is not a regular file");
    const bool owner = st.st_uid == 0 || (ownerMayBeState && state && st.st_uid == *state);
    if (!owner) {
        return path + " belongs to " + ownerText(st.st_uid) + ", not to root" +
               (ownerMayBeState ? " or the suite's own user" : "");
    }
    // A sticky directory keeps others from moving or removing what is not theirs; every entry
    // below it on the way is root's, checked in turn.
    const bool sticky = directory && !ownerMayBeState && (st.st_mode & S_ISVTX) != 0;
    if ((st.st_mode & kOthersWrite) != 0 && !sticky)
        return path + " may be written by others than its owner";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> untrustedHive(const std::string& applicationDirectory,
                                         const std::string& hivePath) {
    const std::optional<uid_t> state = stateOwner(applicationDirectory);
    // From the application directory up to /.
    std::string directory = applicationDirectory;
    for (;;) {
        bool missing = false;
        if (auto no = check(directory.empty() ? "/" : directory, true, false, state, missing))
            return no;
        if (missing)
            return directory + " does not exist";
        if (directory.empty() || directory == "/")
            break;
        directory.resize(directory.rfind('/'));
    }
    // Then registry/ and the hive, as the store found them.
    const std::size_t slash = hivePath.rfind('/');
    if (slash == std::string::npos || !hivePath.starts_with(applicationDirectory + "/"))
        return hivePath + " is not in " + applicationDirectory;
    for (const auto& [path, isDirectory] :
         {std::pair{hivePath.substr(0, slash), true}, std::pair{hivePath, false}}) {
        bool missing = false;
        if (auto no = check(path, isDirectory, true, state, missing))
            return no;
        if (missing)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace hg::keeper
