// ClassList: a class list for `hgusers import` — a CSV file in UTF-8 whose first line is the
// header "name,password,groups,flags" and each further line one user. Fields are separated by
// commas; a field in double quotes may hold commas, and "" in it stands for one quote. groups and
// flags are lists separated by ";" (spaces around an entry are dropped); a flag is admin,
// must-change or disabled. A line may end with CR LF or LF; a byte-order mark is skipped.
//
// Every line is checked and every problem reported with its line number; the rows come back even
// when some have problems, so that the store's own checks (blank, duplicate and existing names)
// can report theirs too.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/UserAccounts.h"

namespace hg::users {

// The longest name and password the console's boxes take.
inline constexpr std::size_t kLongestText = 18;

inline constexpr std::string_view kClassListHeader = "name,password,groups,flags";

struct ClassListProblem {
    std::size_t line = 0;
    std::string what;  // UTF-8
};

struct ClassList {
    std::vector<ImportUser> users;  // the rows whose name could be read, in file order
    std::vector<ClassListProblem> problems;
};

ClassList parseClassList(std::string_view bytes);

// The words for a problem the store found with a row.
std::string describe(const ImportProblem& problem);

// Why a text typed as UTF-8 cannot be stored, or empty when it can (and then `cp1252` holds it): a
// character code page 1252 cannot hold, a line break, or more than `longest` characters (0: no
// bound). `what` names the text in the answer ("the name").
std::string unstorable(std::string_view what, std::string_view utf8, std::string& cp1252,
                       std::size_t longest = kLongestText);

}  // namespace hg::users
