// EditionSettings: whether a program runs as the network edition and where its data server is, read
// from the registry values useServer and serverIP under HKLM\Software\Hallgard Pro, and the
// addresses serverIP names. Plain readings of bytes, shared by the programs' connections
// (serverlink) and by hgkeeper, which downloads on an installed system.
//
// The two programs read useServer differently: the console takes it as a number (" 1" and "01"
// are the network edition, "0" is stand-alone with its own status text), the locker compares it
// whole with "1" (" 1" is stand-alone).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/RegistryHive.h"

namespace hg::wire {

inline constexpr std::string_view kUseServer = "useServer";
inline constexpr std::string_view kServerIP = "serverIP";
inline constexpr std::string_view kOfflineLogin = "OfflineLogin";
inline constexpr std::string_view kOfflineAfter = "OfflineAfter";
// Every request goes to this port of serverIP.
inline constexpr unsigned short kServerPort = 10000;

// A connect on a working network takes milliseconds; one that has not succeeded by then is given
// up for the next address, while another address remains.
inline constexpr std::chrono::milliseconds kFailoverConnectBound{2000};

// serverIP may name several replicas of the data server, separated by commas
// ("192.0.2.10,192.0.2.11"): each request tries them in that order until one takes the connection.
// The addresses, spaces around each dropped; an empty text gives none.
std::vector<std::string> serverAddresses(std::string_view serverIP);

// The text of a string value under the settings key; nothing when missing or of another type.
std::optional<std::string> readSetting(const RegistryHive& registry, std::string_view valueName);

enum class ConsoleEdition {
    Network,         // useServer reads as 1
    StandAloneZero,  // reads as 0: the start-up window says "Hallgard Pro"
    StandAlone,      // anything else, missing and non-numbers included
};
// useServer as a number: spaces around it, an optional sign, digits and an optional fraction.
ConsoleEdition consoleEditionOf(const std::optional<std::string>& useServer);

// The locker's reading: exactly "1".
bool lockerUsesServer(std::string_view useServer);

// The locker's offline login, under the settings key: OfflineLogin "1" (or the number 1) turns it
// on, anything else or nothing leaves it off; OfflineAfter is how many seconds the download must
// have failed first (a number of seconds, 0 or more, as text or as a number; otherwise 60).
struct OfflineSettings {
    static constexpr double kDefaultAfter = 60;
    bool enabled = false;
    double afterSeconds = kDefaultAfter;
    // An OfflineAfter that is there but no number of seconds, for stderr; empty otherwise.
    std::string problem;
};
OfflineSettings readOfflineSettings(const RegistryHive& registry);

// Why a server address cannot be stored (empty, spaces, a malformed dotted address or host name),
// or nothing when it is a dotted IPv4 address, an IPv6 address or a host name, or several of them
// separated by commas.
std::optional<std::string> serverAddressProblem(std::string_view address);

}  // namespace hg::wire
