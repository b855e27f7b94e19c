// KeeperDownload: the network edition's download on an installed system, seen from a program of
// the session: hgkeeper fetches the program's data set and makes it live (SetDownload.h); its notes
// and its reply are the progress the program takes (accountstore's DelegatedDownload). Nothing
// here writes a file.
#pragma once

#include <string>
#include <vector>

#include "accountstore/DelegatedDownload.h"
#include "keeper/KeeperLink.h"

namespace hg::keeper {

class KeeperDownload final : public wire::DelegatedDownload {
public:
    explicit KeeperDownload(std::string keeperProgram);

    // Starts the keeper and asks for the program's set.
    Status begin(wire::Program program) override;
    int descriptor() const override { return link_.descriptor(); }
    std::vector<wire::DownloadProgress> take() override;
    // Ends the conversation: a keeper still fetching stops and changes nothing.
    void stop() override;

private:
    KeeperLink link_;
    bool running_ = false;
};

}  // namespace hg::keeper
