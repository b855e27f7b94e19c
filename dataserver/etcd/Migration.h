// Migration: a site's data set moved between a directory store and etcd, byte for byte — every
// file, each file's previous version (X.old) and the locker log — so a site moves to the
// replicated server, or back, or keeps a copy, without retyping a user.
#pragma once

#include <string>

#include "dataserver/DirectoryStore.h"
#include "dataserver/etcd/EtcdClient.h"
#include "dataserver/etcd/EtcdLayout.h"
#include "platform/core/Files.h"

namespace hg::dataserver::etcd {

// Stores the directory's data set under the layout's prefix; a prefix that holds a data set
// already is refused unless `force` (what is there is removed first). What was done, for the user.
Expected<std::string> importDirectory(Client& client, const Layout& layout, Files& directory,
                                      DirectoryStore& store, bool force);

// Writes the data set under the prefix into the directory, each file through the directory
// store's replace with its previous version as X.old. A directory that holds data files already is
// refused unless `force`.
Expected<std::string> exportDirectory(Client& client, const Layout& layout, Files& directory,
                                      DirectoryStore& store, bool force);

}  // namespace hg::dataserver::etcd
