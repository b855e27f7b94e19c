// ServerErrors: the console's error count and the question it leads to.
//
// The count starts at 0 for the run and is never reset; the download's first two connections and
// the logs window's two connections add to it. Once it is over three, the console asks whether the
// server address should change (Yes starts hgrelink minimised) and ends without saving.
#pragma once

#include <QString>

namespace hg {
class Dialogs;
class Processes;
}  // namespace hg

namespace hg::serverlink {

class ErrorCount {
public:
    // Adds one; true when the count is now over three and the console must ask and end.
    bool add() { return ++count_ > 3; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

inline constexpr const char* kRelinkProgram = "\\hgrelink.exe";

// The critical question; on Yes starts hgrelink minimised. The caller then ends the console.
void askToChangeServer(Dialogs& dialogs, Processes& processes);

// What a window's status label shows for an error it restarts after.
QString restartingText(const QString& description);

}  // namespace hg::serverlink
