// DesktopPolicy: puts the policy values the locker wrote into the Linux desktops' own lockdown,
// by writing the files PolicyFiles makes under the policy directory (policy/ of the application
// directory), compiling the dconf database and hiding menu entries.
//
// apply makes these hold exactly what the settings call for (never adds to an earlier session's);
// clear is apply with nothing on, and leaves the profile in place, since without it dconf would
// make every key read-only. Each file is replaced whole (temporary copy, fsync, rename, directory
// fsync); one that already holds the right bytes is left alone. Everything under the policy
// directory is reached through PolicyTree: a symbolic link anywhere in it is refused, so nothing
// outside is ever written or removed, by root included.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/policy/PolicyFiles.h"

namespace hg::policy {

// The IDs of the application entries (Type=Application, not already hidden) found under
// <dir>/applications of each data directory, whose program is not on the list. The first
// directory that holds an ID decides it, as the menus do.
std::vector<std::string> entriesOutsideList(const std::vector<std::string>& dataDirectories,
                                            const std::vector<std::string>& allowedPrograms);

struct BridgeLayout {
    std::string policyDirectory;  // absolute
    std::vector<std::string>
        applicationSources;  // data directories whose menu entries are ours to hide
    std::string dconfProgram = "dconf";
};

class DesktopPolicyBridge {
public:
    explicit DesktopPolicyBridge(BridgeLayout layout);

    Status apply(const PolicySettings& settings);
    Status clear() { return apply(PolicySettings{}); }

    const BridgeLayout& layout() const { return layout_; }

private:
    BridgeLayout layout_;
};

// The data directories of XDG_DATA_DIRS (or its default) without our own.
std::vector<std::string> applicationSourcesFromEnvironment(const std::string& policyDirectory);

}  // namespace hg::policy
