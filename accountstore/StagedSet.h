// StagedSet: files received as one set (the data files of a download), made live together.
//
// While the set arrives each file is written beside its live copy ("\data\pfile.ini" ->
// "\data\pfile.new", created afresh and fsynced); nothing live changes, so an error part-way leaves
// the old set whole. When every file has arrived, swapIn() makes them live: under the directory's
// writers' lock it writes the list of staged files ("\data\newset.lst", fsynced), syncs the
// directory (the staged copies and the list are now durable), renames each staged copy over its
// live file, syncs the directory again and removes the list. A swap cut short — a crash, a rename
// that fails — leaves the list behind, and settle(), which runs before the next set is received and
// before the files are used, finishes it; staged copies without a list belong to a set that never
// arrived whole and are removed. After settle() the live files are all of one set.
//
// The record of the whole set (WholeSet.h) is removed before a swap's list is written and written
// again once the swap is finished (by swapIn or settle) and its list is gone, so it is there only
// while the live files are a set that was made live whole.
//
// Cost against writing each file once with one fsync: one fsync more for the list and one
// directory fsync more; a swap keeps no previous versions (the server keeps them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Expected.h"
#include "platform/core/Files.h"

namespace hg {

// "\data" -> "\data\newset.lst": there while a swap in that directory is under way or cut short.
std::string swapListPath(std::string_view directory);

class StagedSet {
public:
    // members: every file the set may replace, all in one directory ("\data\groups.ini", ...).
    StagedSet(Files& files, std::vector<std::string> members);

    // Finishes a swap that was cut short, or removes the staged copies of a set that never arrived
    // whole. Run before a new set is received; stage() runs it first when it has not run.
    Status settle();
    // Writes a member's new bytes beside its live file; nothing live changes.
    Status stage(std::string_view member, std::string_view bytes);
    // Makes every staged member live; members not staged keep their files. Nothing staged is left.
    Status swapIn();
    // Removes what was staged; the live files stay as they are.
    Status discard();

    bool empty() const { return staged_.empty(); }
    // The file that lists a swap in progress.
    std::string listPath() const { return swapListPath(directory_); }

private:
    bool isMember(std::string_view path) const;
    // Renames every listed member's staged copy over the live file; the caller holds the lock.
    Status finishSwap(const std::vector<std::string>& listed);
    // Once a swap's list is gone: the live files are the set, and the record says so.
    Status recordSet();

    Files& files_;
    std::string directory_;
    std::vector<std::string> members_;
    std::vector<std::string> staged_;
    bool settled_ = false;
};

}  // namespace hg
