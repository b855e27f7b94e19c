// FileTrouble: a data file or log that an operation on the account store could not read or write,
// and how far the change got. The console turns it into a message box, the tools into a line on
// stderr.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Expected.h"

namespace hg {

struct FileTrouble {
    enum class Stage {
        Reading,  // found before anything was written: nothing was changed
        Refused,  // the text cannot be stored in the file (a line break): nothing was changed
        Writing,  // the change stopped here; the steps before it stay done
        Undone,   // the change failed here and the steps before it were undone: nothing changed
    };
    Stage stage = Stage::Reading;
    std::string path;  // the file as the code names it ("\data\pfile.ini")
    IoError error;
};

// How far the change got, in words that follow the file's name: " could not be read, so nothing
// was changed".
std::string_view outcomeText(FileTrouble::Stage stage);

}  // namespace hg
