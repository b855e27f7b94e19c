#include "console/logic/GroupEditing.h"

#include <algorithm>

#include "accountstore/GroupsFile.h"
#include "console/logic/FileMessages.h"
#include "platform/qt/Platform.h"

namespace hg::console {

Expected<std::string, text::Unrepresentable> programEntryOf(std::string_view chosenPath) {
    const std::size_t slash = chosenPath.rfind('/');
    return text::utf8ToCp1252(slash == std::string_view::npos ? chosenPath
                                                              : chosenPath.substr(slash + 1));
}

Expected<AddProgramOutcome> addProgramOnce(Files& files, std::string_view group,
                                           std::string_view entry) {
    Expected<GroupPrograms> programs = readGroupPrograms(files, group);
    if (!programs)
        return programs.error();
    if (std::ranges::any_of(programs->entries, [&](const std::string& listed) {
            return text::equalIgnoringCase(listed, entry);
        })) {
        return AddProgramOutcome::AlreadyListed;
    }
    if (Status added = addProgram(files, group, entry); !added)
        return added.error();
    return AddProgramOutcome::Added;
}

namespace {

void report(Platform& platform, FileTrouble::Stage stage, DataFile file, const IoError& error) {
    tellFileTrouble(platform.dialogs, platform.files,
                    {.stage = stage, .path = std::string(dataFilePath(file)), .error = error});
}

}  // namespace

void reportReadFailure(Platform& platform, DataFile file, const IoError& error) {
    report(platform, FileTrouble::Stage::Reading, file, error);
}

void reportChangeFailure(Platform& platform, DataFile file, const IoError& error) {
    report(platform, FileTrouble::Stage::Writing, file, error);
}

}  // namespace hg::console
