// WholeSet: the record that the live files of a directory are one set a download made live whole,
// and the check that an offline login makes against it. One decision, for every program that
// receives a set (the locker, the console, the keeper).
//
// The record ("\data\wholeset.lst") names each member of the set with the SHA-256 of the bytes it
// held once the set was live ("absent" for a member that was not there), one line each, and ends
// with the line "end". StagedSet writes it last, after the swap's renames are durable and its list
// is gone, and removes it before a swap begins (durably, with the list): a swap cut short, a set
// that never arrived whole and the files laid out by anything but a download leave no record. A
// member changed afterwards by anyone (a password change at this machine, an edit, a copy) no
// longer matches its line, so the set then no longer counts as whole: only bytes a whole download
// put there pass.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg {

// "\data" -> "\data\wholeset.lst".
std::string wholeSetRecordPath(std::string_view directory);

// Writes the record of the members as they are live now (created afresh, fsynced, the directory
// synced). The caller holds the directory's writers' lock.
Status recordWholeSet(Files& files, std::string_view directory,
                      const std::vector<std::string>& members);
// Removes the record; none there is success.
Status forgetWholeSet(Files& files, std::string_view directory);

struct WholeSetCheck {
    bool whole = false;
    // Why not, for stderr: no record, a swap cut short, a damaged record, a member changed since.
    std::string why;
};

// Whether the live files of `directory` are still the set its record names: no swap under way
// (StagedSet's list), a record that ends whole, and every member holding exactly the bytes it held
// when the set was made live. Only files of the directory itself are ever read.
WholeSetCheck checkWholeSet(const Files& files, std::string_view directory);

}  // namespace hg
