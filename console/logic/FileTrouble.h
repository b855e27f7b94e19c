// FileTrouble: the message box that tells the administrator which data file or log a console
// operation could not read or write, and how far the change got.
#pragma once

#include <string>
#include <string_view>

#include "accountstore/FileTrouble.h"

namespace hg {
class Files;
}

namespace hg::console {

// A message box's text and title, UTF-8 as shown: names quoted in it are converted from code page
// 1252 and file paths are the system's own.
struct Notice {
    std::string text;
    std::string title;
};

// The file trouble of the account store, which this unit puts into words.
using hg::FileTrouble;

// "The file /app/data/pfile.ini could not be read, so nothing was changed.  (reason)", titled
// after the file ("PFILE.INI Error"). A file that someone else changed since it was read (on an
// installed system, where hgkeeper compares) says so instead: the administrator tries again on
// what the console reads afresh.
inline constexpr const char* kChangedByOthers =
    "This information was changed by someone else. Please try again.";
Notice troubleNotice(const Files& files, const FileTrouble& trouble);

}  // namespace hg::console
