// NewFileMode: the mode hgkeeper gives the files it creates while one lives — secret ones (Keeper.h
// says which) readable by the state's owner and group only (0640), the others by all (0644) — by
// the process's file creation mask, restored after. A staged copy renamed over a live file gives
// it its mode, so a download stages under it too.
#pragma once

#include <sys/stat.h>

namespace hg::keeper {

class NewFileMode {
public:
    explicit NewFileMode(bool secret) : previous_(::umask(secret ? 027 : 022)) {}
    ~NewFileMode() { ::umask(previous_); }
    NewFileMode(const NewFileMode&) = delete;
    NewFileMode& operator=(const NewFileMode&) = delete;

private:
    mode_t previous_;
};

}  // namespace hg::keeper
