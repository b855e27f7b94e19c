// PolicyTree: the policy directory as the lockdown writer reaches it, never through a symbolic
// link.
//
// The writer runs as root in the package's set-up script, while the directory may be writable by
// others, so a link planted anywhere in it must not lead a write or a removal outside. The
// directory itself is opened with O_NOFOLLOW under its parent, and every path below it is walked
// one component at a time with openat(O_NOFOLLOW | O_DIRECTORY); files are opened, created,
// renamed and removed relative to the directory that holds them. A symbolic link where a directory
// or a file of ours should be is refused with an error that names it; nothing is done through it
// or to it. Paths are relative to the policy directory and "/"-separated.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/core/UniqueFd.h"

namespace hg::policy {

class PolicyTree {
public:
    // Opens `directory` (an absolute path; links above it are the administrator's and are
    // followed), creating it when missing and `create` is set.
    static Expected<PolicyTree> open(const std::string& directory, bool create);

    // The absolute path of a relative one, for messages and for programs we start.
    std::string path(std::string_view relative) const;

    // Creates the directory and those above it that are missing (mode 0755 less the umask).
    Status makeDirectories(std::string_view relative);
    // The directory, opened for programs we start (reached by /proc/self/fd/N).
    Expected<UniqueFd> openDirectory(std::string_view relative) const;
    // Whether the name exists (a link included, which every other call refuses).
    Expected<bool> exists(std::string_view relative) const;
    // A regular file's bytes; NotFound when it is missing.
    Expected<std::string> read(std::string_view relative) const;
    // Makes the file hold `bytes`: a fresh temporary file beside it (O_EXCL, O_NOFOLLOW), fsynced
    // and renamed over it, then the directory fsynced. A file that holds these bytes already is
    // left alone.
    Status replace(std::string_view relative, std::string_view bytes);
    // Gives the regular file `existing` the name `added`, replacing what held that name; falls back
    // to a copy where the file system cannot link. The directory is not fsynced: the caller
    // does it once for many.
    Status linkOver(std::string_view existing, std::string_view added);
    // Removes the file (its directory is not fsynced: the caller does it once for many); a missing
    // file is no error.
    Status remove(std::string_view relative);
    // The names in the directory (not "." and ".."), sorted.
    Expected<std::vector<std::string>> list(std::string_view relative) const;
    Status rename(std::string_view from, std::string_view to);
    Status syncFile(std::string_view relative) const;
    Status syncDirectory(std::string_view relative) const;

private:
    PolicyTree(std::string root, UniqueFd fd) : root_(std::move(root)), fd_(std::move(fd)) {}

    struct Place {
        UniqueFd directory;  // the directory that holds the last component
        std::string name;    // the last component; empty for the policy directory itself
    };
    // Walks to the directory holding the last component, refusing a link on the way, creating
    // missing directories when `create` is set.
    Expected<Place> place(std::string_view relative, bool create) const;
    // A regular file of `at`, opened with `flags`; a link or anything else is refused.
    Expected<UniqueFd> openFile(const Place& at, std::string_view relative, int flags) const;
    // Refuses a link or directory at a file's name; NotFound when the name is free.
    Status checkFileName(const Place& at, std::string_view relative) const;
    // The places of an existing file and of the name it is to take (which may be free), both
    // checked as above.
    Expected<std::pair<Place, Place>> placesOf(std::string_view from, std::string_view to) const;

    std::string root_;
    UniqueFd fd_;
};

}  // namespace hg::policy
