// ServerSettings: the network edition's settings as a program holds them for its run. The readings
// themselves (useServer, serverIP, the addresses) are the account store's (EditionSettings.h),
// which hgkeeper shares; they are named here too, as the programs have always named them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "accountstore/EditionSettings.h"
#include "accountstore/WholeReply.h"

namespace hg::serverlink {

inline constexpr std::string_view kSettingsKey = "Software\\Hallgard Pro\\";
using wire::ConsoleEdition;
using wire::consoleEditionOf;
using wire::kFailoverConnectBound;
using wire::kOfflineAfter;
using wire::kOfflineLogin;
using wire::kServerIP;
using wire::kServerPort;
using wire::kUseServer;
using wire::lockerUsesServer;
using wire::OfflineSettings;
using wire::readOfflineSettings;
using wire::readSetting;
using wire::serverAddresses;
using wire::serverAddressProblem;

struct ServerSettings {
    std::optional<std::string> useServer;  // nothing: missing or not a string value
    std::string serverIP;                  // as last read, at the start of a download
    // How long and how large a reply may be; read by the connections when they are made.
    wire::ReplyBounds replyBounds;
};

}  // namespace hg::serverlink
