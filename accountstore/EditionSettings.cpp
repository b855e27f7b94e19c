#include "accountstore/EditionSettings.h"

#include <arpa/inet.h>

#include <cctype>

#include "accountstore/StartupEntry.h"
#include "accountstore/mdlRegistry.h"

namespace hg::wire {
namespace {

// The number a text reads as, when it is one.
std::optional<double> numberOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    double value = 0;
    double scale = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && scale == 0) {
            scale = 1;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (scale == 0) {
            value = value * 10 + (c - '0');
        } else {
            scale /= 10;
            value += (c - '0') * scale;
        }
    }
    if (!digits)
        return std::nullopt;
    return sign * value;
}

// The parts of a text between commas, spaces around each dropped; empty parts are kept.
std::vector<std::string_view> commaParts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        std::string_view part = text.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.push_back(part);
        if (comma == std::string_view::npos)
            return parts;
        text.remove_prefix(comma + 1);
    }
}

bool hostLabelChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

}  // namespace

std::optional<std::string> readSetting(const RegistryHive& registry, std::string_view valueName) {
    const auto data =
        mdlRegistry::queryValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, valueName);
    if (!data || data->type != mdlRegistry::REG_SZ)
        return std::nullopt;
    return data->text;
}

OfflineSettings readOfflineSettings(const RegistryHive& registry) {
    OfflineSettings settings;
    const auto query = [&](std::string_view name) {
        return mdlRegistry::queryValue(registry, mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey,
                                       name);
    };
    const auto enabled = query(kOfflineLogin);
    settings.enabled = enabled && mdlRegistry::asText(*enabled) == "1";
    const auto after = query(kOfflineAfter);
    if (!after)
        return settings;
    const std::optional<double> seconds = after->type == mdlRegistry::REG_DWORD
                                              ? std::optional<double>(after->number)
                                              : numberOf(after->text);
    if (seconds && *seconds >= 0) {
        settings.afterSeconds = *seconds;
    } else {
        settings.problem = std::string(kOfflineAfter) + " \"" + mdlRegistry::asText(*after) +
                           "\" is no number of seconds; " +
                           std::to_string(static_cast<int>(OfflineSettings::kDefaultAfter)) +
                           " is used";
    }
    return settings;
}

ConsoleEdition consoleEditionOf(const std::optional<std::string>& useServer) {
    const std::optional<double> number = numberOf(useServer.value_or(""));
    if (number == 1.0)
        return ConsoleEdition::Network;
    if (number == 0.0)
        return ConsoleEdition::StandAloneZero;
    return ConsoleEdition::StandAlone;
}

bool lockerUsesServer(std::string_view useServer) {
    return useServer == "1";
}

std::vector<std::string> serverAddresses(std::string_view serverIP) {
    std::vector<std::string> out;
    for (std::string_view part : commaParts(serverIP)) {
        if (!part.empty())
            out.emplace_back(part);
    }
    return out;
}

std::optional<std::string> serverAddressProblem(std::string_view address) {
    if (address.find(',') != std::string_view::npos) {
        for (std::string_view part : commaParts(address)) {
            if (part.empty())
                return "An address is missing between two commas or at either end.";
            if (auto problem = serverAddressProblem(part))
                return problem;
        }
        return std::nullopt;
    }
    if (address.empty())
        return "The server address is empty.";
    const std::string text(address);
    unsigned char buffer[16];
    if (text.find(':') != std::string::npos) {
        if (::inet_pton(AF_INET6, text.c_str(), buffer) == 1)
            return std::nullopt;
        return "\"" + text + "\" is not a valid IPv6 address.";
    }
    const bool dotted = text.find_first_not_of("0123456789.") == std::string::npos;
    if (dotted) {
        if (::inet_pton(AF_INET, text.c_str(), buffer) == 1)
            return std::nullopt;
        return "\"" + text +
               "\" is not a valid address: write four numbers from 0 to 255 "
               "separated by dots, such as 192.168.1.10.";
    }
    // A host name: labels of letters, digits and hyphens, separated by dots.
    const std::string bad = "\"" + text +
                            "\" is not a valid host name: use letters, digits, hyphens and dots, "
                            "such as dataserver.lab.example.";
    std::string_view name = text;
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);  // a fully qualified name
    if (name.size() > 253)
        return bad;
    for (;;) {
        const std::size_t dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return bad;
        for (char c : label) {
            if (!hostLabelChar(c))
                return bad;
        }
        if (dot == std::string_view::npos)
            return std::nullopt;
        name.remove_prefix(dot + 1);
    }
}

}  // namespace hg::wire
