#include "console/StartupChecks.h"

#include "accountstore/Text.h"
#include "console/SettingFiles.h"

namespace hg::console {

StartSwitch startSwitchOf(std::string_view commandLine) {
    const auto first = commandLine.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return StartSwitch::None;
    const auto last = commandLine.find_last_not_of(' ');
    const std::string_view argument = commandLine.substr(first, last - first + 1);
    if (text::equalIgnoringCase(argument, "/S"))
        return StartSwitch::SkipChecks;
    if (text::equalIgnoringCase(argument, "/N"))
        return StartSwitch::WardenOnly;
    return StartSwitch::None;
}

StartupDecision decideStartup(const Files& files, std::string_view commandLine) {
    switch (startSwitchOf(commandLine)) {
        case StartSwitch::SkipChecks:
            return {StartupStep::SkipChecks, std::nullopt, {}};
        case StartSwitch::WardenOnly:
            return {StartupStep::WardenOnly, std::nullopt, {}};
        case StartSwitch::None:
            break;
    }
    const Expected<std::optional<int>> flag = readAskPassword(files);
    if (!flag) {
        if (flag.error().kind == IoError::Kind::NotFound)
            return {StartupStep::ProgIniMissing, std::nullopt, {}};
        return {StartupStep::ProgIniDamaged, std::nullopt, flag.error()};
    }
    const StartupStep step = *flag == 1 ? StartupStep::AskPassword : StartupStep::WaitForContinue;
    return {step, *flag, {}};
}

}  // namespace hg::console
