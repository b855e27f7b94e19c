/*
 * Maps each FileTrouble stage to the phrase shown after a file's name.
 */
#include "accountstore/FileTrouble.h"

namespace hg {

std::string_view outcomeText(FileTrouble::Stage stage) {
    switch (stage) {
        case FileTrouble::Stage::Reading:
            return " could not be read, so nothing was changed";
        case FileTrouble::Stage::Refused:
            return " cannot hold this text, so nothing was changed";
        case FileTrouble::Stage::Writing:
            return " could not be written, so the change is not complete";
        case FileTrouble::Stage::Undone:
            return " could not be written, so nothing was changed";
    }
    // Reached only for a value outside the four stages, giving an empty phrase.
    return {};
}

}  // namespace hg
