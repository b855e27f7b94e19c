#include "console/logic/FileTrouble.h"

#include "accountstore/Text.h"
#include "keeper/KeeperFiles.h"
#include "platform/core/Files.h"

namespace hg::console {

Notice troubleNotice(const Files& files, const FileTrouble& trouble) {
    const std::size_t sep = trouble.path.find_last_of('\\');
    const std::string_view name =
        std::string_view(trouble.path).substr(sep == std::string::npos ? 0 : sep + 1);
    Notice notice;
    if (keeper::changedSinceRead(trouble.error)) {
        notice.text = kChangedByOthers;
        notice.title = "Hallgard Pro";
        return notice;
    }
    notice.text = "The file " + files.resolve(trouble.path);
    notice.text += outcomeText(trouble.stage);
    notice.text += ".  (" + trouble.error.message + ")";
    notice.title = text::upperCase(name) + " Error";
    return notice;
}

}  // namespace hg::console
