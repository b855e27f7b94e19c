// PrivateCopies: copies of bytes for a program of the session to read where the original is not
// the session user's to read (a log of an installed system belongs to the suite's own user, 0640).
// The copies go into a directory of this run that only the user may enter, made on first use with
// mkdtemp under $XDG_RUNTIME_DIR (else $TMPDIR, else /tmp); each copy is created afresh with mode
// 0600 and never written through a name found there. The directory outlives the run, so a program
// started on a copy can still read it after the run ends; under $XDG_RUNTIME_DIR the end of the
// login session removes it.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Expected.h"

namespace hg {

class PrivateCopies {
public:
    // The path of a copy named `name` (a plain file name) holding `bytes`; a copy of that name
    // made before is replaced (a program still reading it keeps what it opened).
    Expected<std::string> write(std::string_view name, std::string_view bytes);

private:
    Status makeDirectory();

    std::string directory_;
};

}  // namespace hg
