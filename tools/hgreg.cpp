// hgreg: reads and writes the registry store of an application directory, with the syntax of
// reg.exe.
//
//   hgreg [--appdir DIR] query  KEY [/v NAME | /ve]
//   hgreg [--appdir DIR] add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]
//   hgreg [--appdir DIR] delete KEY [/v NAME | /ve] [/f]
//
//   hgreg --help | --version
//
// KEY is HKLM\... or HKEY_LOCAL_MACHINE\... (HKCU, HKEY_CURRENT_USER likewise). Without --appdir
// the store is that of the directory hgreg itself lives in. The terminal speaks UTF-8, the store
// code page 1252: arguments are converted on the way in (refused when code page 1252 cannot hold
// them), names and data on the way out. Exit status: 0 done, 1 key or value missing or the store
// failed, 2 usage error (the usage on stderr), 3 a change refused on an installed system (only root
// changes its store).

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "keeper/Installation.h"
#include "platform/core/Executable.h"
#include "platform/core/HiveStore.h"
#include "tools/ToolCli.h"

namespace {

using hg::RegistryRoot;
using hg::RegistryValue;

// The usage must begin with "usage: hgreg", because usageError prints it on stderr and printHelp
// on stdout. printHelp adds the "See hgreg(1)" line itself.
constexpr hg::cli::ToolInfo kTool{
    "hgreg",
    "usage: hgreg [--appdir DIR] query|add|delete KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] "
    "[/d DATA] [/f]\n"
    "       hgreg --help | --version",
    "Reads and changes the registry store of a Hallgard Pro installation (registry/ of the\n"
    "application directory, or of --appdir DIR) with the syntax of reg.exe. KEY is HKLM\\... or\n"
    "HKCU\\... (or HKEY_LOCAL_MACHINE\\..., HKEY_CURRENT_USER\\...).\n"
    "  query   the key's values and sub-keys, or the value /v NAME (/ve: the default value)\n"
    "  add     creates the key; with /v or /ve also writes a value (/t REG_SZ or REG_DWORD, /d)\n"
    "  delete  deletes the key, or the value /v NAME\n"
    "Exit status: 0 done, 1 the key or value is missing or the store failed, 2 a usage error."};
// The same text is printed for a missing key and a missing value, in query and delete, and for
// every NotFound error from the store.
constexpr const char* kMissing =
    "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";

// Help and Version are only set by the early returns in parseArguments, and main returns for them
// before the store is opened.
enum class Action { Query, Add, Delete, Help, Version };

struct Command {
    Action action = Action::Query;
    std::string appDirectory;  // empty: the directory of the executable
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string keyPath;                   // code page 1252, relative to the root, as typed
    // Unset means the whole key is meant; an empty string means the default value.
    std::optional<std::string> valueName;  // "" for /ve
    // Kept apart from type because /t REG_SZ and no /t both leave type String. It lets a second
    // /t, and /t outside add, be refused.
    bool typeGiven = false;
    RegistryValue::Type type = RegistryValue::Type::String;
    std::optional<std::string> data;
    // Set only when type is Dword and dwordData accepted the data.
    std::uint32_t dword = 0;  // the data of a REG_DWORD add
};

struct UsageError {
    std::string reason;
};

// Only ASCII letters are folded, so "/VE" equals "/ve", but code page 1252 letters outside A-Z
// must match byte for byte.
bool equalAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Four spellings are accepted in any ASCII case, so "hklm" works; any other root name, such as
// "HKU", gives nullopt and the key is refused.
std::optional<RegistryRoot> rootNamed(std::string_view name) {
    if (equalAscii(name, "HKLM") || equalAscii(name, "HKEY_LOCAL_MACHINE")) {
        return RegistryRoot::LocalMachine;
    }
    if (equalAscii(name, "HKCU") || equalAscii(name, "HKEY_CURRENT_USER")) {
        return RegistryRoot::CurrentUser;
    }
    return std::nullopt;
}

// One line of output; the text may hold any byte, NUL included.
void printLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// %04X pads to at least four hex digits, so code point 0x100 gives "holds U+0100, which code page
// 1252 cannot hold".
std::string describe(const hg::text::Unrepresentable& bad) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad.codePoint));
    return std::string("holds ") + code + ", which code page 1252 cannot hold";
}

// Decimal as the registry module converts it, or hexadecimal after 0x as reg.exe takes it.
std::optional<std::uint32_t> dwordData(const std::string& data) {
    // This branch needs at least one digit after 0x; "0x" alone goes to dwordFromText. The digit
    // check rejects the leading spaces, signs and second "0x" that strtoull would otherwise
    // accept. For example, "0xFF" gives 255.
    if (data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X')) {
        if (data.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
            return std::nullopt;
        }
        char* end = nullptr;
        // errno is cleared so that only this call's ERANGE counts; digit strings too long for
        // unsigned long long set it. "0x100000000" fits there but is over 0xFFFFFFFF and is
        // refused.
        errno = 0;
        const unsigned long long parsed = std::strtoull(data.c_str() + 2, &end, 16);
        if (errno != 0 || parsed > 0xFFFFFFFFULL)
            return std::nullopt;
        return static_cast<std::uint32_t>(parsed);
    }
    // Any other text, including "0x" alone, is accepted or refused by the registry module's own
    // decimal rules.
    return hg::mdlRegistry::dwordFromText(data);
}

// Works in two passes. The loop sorts each argument into an option or a word and converts names,
// data and words to code page 1252. The checks after it validate the words and how the options
// combine. The first error met wins, so "--bogus --help" fails on --bogus, while --help after it
// would print help.
hg::Expected<Command, UsageError> parseArguments(const std::vector<std::string>& args) {
    Command command;
    std::vector<std::string> words;  // action and key, in code page 1252
    const auto fail = [](std::string reason) { return UsageError{std::move(reason)}; };
    // Converts an argument to code page 1252.
    const auto cp1252 = [&](const std::string& arg) -> hg::Expected<std::string, UsageError> {
        auto converted = hg::text::utf8ToCp1252(arg);
        if (!converted) {
            // An error code point of 0xFFFFFFFF is treated as malformed UTF-8 rather than as a
            // character code page 1252 lacks.
            if (converted.error().codePoint == 0xFFFFFFFF)
                return fail("an argument is not valid UTF-8");
            return fail("the argument \"" + arg + "\" " + describe(converted.error()));
        }
        return *converted;
    };

    bool appDirGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances the loop index, so the consumed argument is never examined as an option; gives
        // nullopt when the option is the last argument.
        const auto next = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // Only where an option may stand: "/d --help" writes the data "--help".
        if (arg == "--help" || arg == "/?") {
            command.action = Action::Help;
            return command;
        }
        if (arg == "--version") {
            command.action = Action::Version;
            return command;
        }
        // Handled here rather than by takeAppDirectory, so a missing or empty directory and a
        // second --appdir become usage errors with exit status 2.
        if (arg == "--appdir" || arg.rfind("--appdir=", 0) == 0) {
            if (appDirGiven)
                return fail("--appdir given twice");
            std::optional<std::string> dir =
                arg == "--appdir" ? next() : std::optional(arg.substr(9));
            if (!dir || dir->empty())
                return fail("--appdir needs a directory");
            command.appDirectory = *dir;
            appDirGiven = true;
        } else if (equalAscii(arg, "/v")) {
            if (command.valueName)
                return fail("only one of /v and /ve may be given, once");
            auto name = next();
            if (!name)
                return fail("/v needs a value name");
            auto converted = cp1252(*name);
            if (!converted)
                return converted.error();
            command.valueName = *converted;
        } else if (equalAscii(arg, "/ve")) {
            if (command.valueName)
                return fail("only one of /v and /ve may be given, once");
            command.valueName = std::string();
        } else if (equalAscii(arg, "/t")) {
            if (command.typeGiven)
                return fail("/t given twice");
            auto type = next();
            if (!type)
                return fail("/t needs REG_SZ or REG_DWORD");
            // Compared case-insensitively, so "reg_dword" is accepted.
            if (equalAscii(*type, "REG_SZ")) {
                command.type = RegistryValue::Type::String;
            } else if (equalAscii(*type, "REG_DWORD")) {
                command.type = RegistryValue::Type::Dword;
            } else {
                return fail("the type " + *type + " is not written; use REG_SZ or REG_DWORD");
            }
            command.typeGiven = true;
        } else if (equalAscii(arg, "/d")) {
            if (command.data)
                return fail("/d given twice");
            auto data = next();
            if (!data)
                return fail("/d needs the data");
            auto converted = cp1252(*data);
            if (!converted)
                return converted.error();
            command.data = *converted;
        } else if (equalAscii(arg, "/f")) {
            // reg.exe asks before it overwrites or deletes unless /f is given; hgreg never asks.
        } else if ((!arg.empty() && arg[0] == '/') || arg.rfind("--", 0) == 0) {
            return fail("unknown option " + arg);
        } else {
            auto converted = cp1252(arg);
            if (!converted)
                return converted.error();
            words.push_back(*converted);
        }
    }

    // words[0] is the action and words[1] the key; a third word is an error.
    if (words.empty())
        return fail("no action given");
    if (equalAscii(words[0], "query")) {
        command.action = Action::Query;
    } else if (equalAscii(words[0], "add")) {
        command.action = Action::Add;
    } else if (equalAscii(words[0], "delete")) {
        command.action = Action::Delete;
    } else {
        return fail("unknown action " + hg::text::cp1252ToUtf8(words[0]));
    }
    if (words.size() < 2)
        return fail("no key given");
    if (words.size() > 2)
        return fail("unexpected argument " + hg::text::cp1252ToUtf8(words[2]));

    const std::string& key = words[1];
    // Split at the first backslash: "HKCU\Software\Demo" gives root "HKCU" and path
    // "Software\Demo". "HKLM" alone gives npos, so the whole text is the root name and the path is
    // empty.
    const std::size_t slash = key.find('\\');
    const auto root = rootNamed(std::string_view(key).substr(0, slash));
    if (!root)
        return fail("invalid key name " + hg::text::cp1252ToUtf8(key));
    command.root = *root;
    command.keyPath = slash == std::string::npos ? std::string() : key.substr(slash + 1);
    // This only validates the path; keyPath keeps the spelling typed, and fullKeyName normalizes
    // it again for display.
    if (!hg::hive::normalizeKeyPath(command.keyPath)) {
        return fail("invalid key name " + hg::text::cp1252ToUtf8(key));
    }

    // These checks run after the loop because the action word may come after /t or /d.
    if (command.action != Action::Add && (command.typeGiven || command.data)) {
        return fail("/t and /d belong to add");
    }
    if (command.action == Action::Add && !command.valueName &&
        (command.typeGiven || command.data)) {
        return fail("/t and /d need /v or /ve");
    }
    // Checked on the converted code page 1252 text.
    if ((command.valueName && hg::text::breaksLine(*command.valueName)) ||
        (command.data && hg::text::breaksLine(*command.data))) {
        return fail("a value name or data cannot hold a line break");
    }
    // Without /d the empty text is checked, so whether REG_DWORD with no data is allowed is
    // decided by dwordFromText.
    if (command.type == RegistryValue::Type::Dword) {
        const auto number = dwordData(command.data.value_or(""));
        if (!number) {
            return fail("REG_DWORD data must be a 32-bit number: \"" +
                        hg::text::cp1252ToUtf8(command.data.value_or("")) + "\"");
        }
        command.dword = *number;
    }
    return command;
}

// If normalizing fails or leaves an empty path, the name is just the root, as rootName spells it.
std::string fullKeyName(const Command& command) {
    std::string name(hg::rootName(command.root));
    const auto path = hg::hive::normalizeKeyPath(command.keyPath);
    if (path && !path->empty())
        name += "\\" + *path;
    return name;
}

// Drops everything up to the first colon and keeps only hex digits, in upper case: "hex:de,ad"
// gives "DEAD". With no colon, npos + 1 wraps to 0, so the whole text is scanned.
std::string hexDigitsOf(std::string_view hexData) {
    std::string digits;
    for (char c : hexData.substr(hexData.find(':') + 1)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            digits += hg::text::upperByte(c);
        }
    }
    return digits;
}

// Uses four-space indents and separators; the tests expect "Text    REG_SZ    --help". An empty
// name prints as "(Default)". A DWORD prints in lower-case hex, so 255 gives "0xff".
void printValue(std::string_view name, const RegistryValue& value) {
    std::string line =
        "    " + (name.empty() ? std::string("(Default)") : hg::text::cp1252ToUtf8(name));
    switch (value.type) {
        case RegistryValue::Type::String:
            line += "    REG_SZ    " + hg::text::cp1252ToUtf8(value.text);
            break;
        case RegistryValue::Type::Dword: {
            char number[16];
            std::snprintf(number, sizeof number, "0x%x", value.dword);
            line += std::string("    REG_DWORD    ") + number;
            break;
        }
        case RegistryValue::Type::Other: {
            // hex: is binary data; hex(n): keeps its own spelling as its type.
            const std::string_view text = value.text;
            // "hex(7):..." keeps "hex(7)" as its type; text with no colon is printed whole as the
            // type.
            const std::string type = text.rfind("hex:", 0) == 0 || text.rfind("HEX:", 0) == 0
                                         ? std::string("REG_BINARY")
                                         : std::string(text.substr(0, text.find(':')));
            line += "    " + type + "    " + hexDigitsOf(text);
            break;
        }
    }
    printLine(line);
}

// NotFound errors get the reg.exe wording. Any other error prints its message converted to UTF-8.
// Both give exit status 1.
int failed(const hg::IoError& error) {
    if (error.kind == hg::IoError::Kind::NotFound) {
        std::fprintf(stderr, "%s\n", kMissing);
    } else {
        std::fprintf(stderr, "ERROR: %s\n", hg::text::cp1252ToUtf8(error.message).c_str());
    }
    return 1;
}

// Any listing failure is reported as a missing key, whatever its cause. A value is matched
// case-insensitively, and the first match is printed.
int query(const hg::HiveStore& store, const Command& command) {
    const std::string key = hg::text::cp1252ToUtf8(fullKeyName(command));
    const auto listing = store.list(command.root, command.keyPath);
    if (!listing) {
        std::fprintf(stderr, "%s\n", kMissing);
        return 1;
    }
    if (command.valueName) {
        // Printed under the spelling it is stored with, as reg.exe does.
        for (const hg::NamedRegistryValue& v : listing->values) {
            if (hg::text::equalIgnoringCase(v.name, *command.valueName)) {
                std::printf("\n");
                printLine(key);
                printValue(v.name, v.value);
                std::printf("\n");
                return 0;
            }
        }
        std::fprintf(stderr, "%s\n", kMissing);
        return 1;
    }
    std::printf("\n");
    printLine(key);
    for (const hg::NamedRegistryValue& v : listing->values) printValue(v.name, v.value);
    std::printf("\n");
    // Sub-keys follow the blank line, each given as its full UTF-8 key name.
    for (const std::string& sub : listing->subKeys) {
        printLine(key + "\\" + hg::text::cp1252ToUtf8(sub));
    }
    return 0;
}

// The key is created before any value is written, so an add with /v also creates a missing key.
// REG_SZ without /d writes an empty string.
int add(hg::HiveStore& store, const Command& command) {
    if (auto created = store.createKey(command.root, command.keyPath); !created) {
        return failed(created.error());
    }
    if (command.valueName) {
        const RegistryValue value = command.type == RegistryValue::Type::Dword
                                        ? RegistryValue::number(command.dword)
                                        : RegistryValue::string(command.data.value_or(""));
        if (auto set = store.setValue(command.root, command.keyPath, *command.valueName, value);
            !set) {
            return failed(set.error());
        }
    }
    printLine(kDone);
    return 0;
}

// A missing value is reported through the store's NotFound error. A key is checked first, so a
// missing key gets the kMissing message directly.
int remove(hg::HiveStore& store, const Command& command) {
    if (command.valueName) {
        if (auto deleted = store.deleteValue(command.root, command.keyPath, *command.valueName);
            !deleted) {
            return failed(deleted.error());
        }
    } else {
        if (!store.keyExists(command.root, command.keyPath)) {
            std::fprintf(stderr, "%s\n", kMissing);
            return 1;
        }
        if (auto deleted = store.deleteKey(command.root, command.keyPath); !deleted) {
            return failed(deleted.error());
        }
    }
    printLine(kDone);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto command = parseArguments(args);
    if (!command)
        return hg::cli::usageError(kTool, command.error().reason);
    if (command->action == Action::Help)
        return hg::cli::printHelp(kTool);
    if (command->action == Action::Version)
        return hg::cli::printVersion(kTool);
    // An empty appDirectory always means --appdir was not given, because parseArguments refuses an
    // empty directory.
    if (command->appDirectory.empty()) {
        const auto dir = hg::executableDirectory();
        if (!dir) {
            std::fprintf(stderr, "ERROR: cannot find the directory of hgreg; give --appdir DIR\n");
            return 1;
        }
        command->appDirectory = *dir;
    }
    // Only query skips the installation check; add and delete may be refused with exit status 3
    // before the store is opened.
    if (command->action != Action::Query) {
        if (const auto refusal = hg::keeper::directChangeRefusal(command->appDirectory, "hgreg")) {
            std::fprintf(stderr, "%s\n", refusal->c_str());
            return 3;
        }
    }
    hg::HiveStore store = hg::mdlRegistry::openStore(command->appDirectory);
    // The initial 2 is never returned for Help or Version, since main returned for both earlier.
    int status = 2;
    switch (command->action) {
        case Action::Query:
            status = query(store, *command);
            break;
        case Action::Add:
            status = add(store, *command);
            break;
        case Action::Delete:
            status = remove(store, *command);
            break;
        case Action::Help:
        case Action::Version:
            break;
    }
    // stdout is buffered, so a write failure may only show at this flush. It turns the result into
    // 1 even after a change was stored.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "hgreg: the output could not be written\n");
        return 1;
    }
    return status;
}
