#include "dataserver/Protocol.h"

#include <array>

namespace hg::dataserver {
namespace {

constexpr std::array<ServedFile, 12> kFiles{{
    {"GROUPS.INI", "GROUPS", "\\groups.ini"},
    {"APREFS.INI", "APREFS", "\\aprefs.ini"},
    {"CPASS.INI", "CPASS", "\\cpass.ini"},
    {"DELETE.INI", "DELETE", "\\delete.ini"},
    {"DISABLE.INI", "DISABLE", "\\disable.ini"},
    {"MCPASS.INI", "MCPASS", "\\mcpass.ini"},
    {"PFILE.INI", "PFILE", "\\pfile.ini"},
    {"PROG.INI", "PROG", "\\prog.ini"},
    {"REPAIR.INI", "", "\\repair.ini"},
    {"USERNAMS.INI", "USERNAMS", "\\usernams.ini"},
    {"WELCOME.INI", "WELCOME", "\\welcome.ini"},
    {"LOCKER.TXT", "", "\\locker.txt"},
}};

struct VerbSpelling {
    Verb verb;
    std::string_view prefix;
};
constexpr std::array<VerbSpelling, 3> kVerbs{{
    {Verb::Get, "GET\xC6"},
    {Verb::Save, "SAVE\xC6"},
    {Verb::Kill, "KILL\xC6"},
}};

std::string_view nameFor(Verb verb, const ServedFile& file) {
    switch (verb) {
        case Verb::Get:
            return file.getName;
        case Verb::Save:
            return file.saveName;
        case Verb::Kill:
            return &file == &kFiles.back() ? file.getName : std::string_view{};
    }
    return {};
}

}  // namespace

std::span<const ServedFile> servedFiles() {
    return kFiles;
}

const ServedFile& lockerLog() {
    return kFiles.back();
}

const ServedFile* servedFileNamed(std::string_view getName) {
    for (const ServedFile& file : kFiles) {
        if (file.getName == getName)
            return &file;
    }
    return nullptr;
}

Request parseRequest(std::string_view received) {
    Request request;
    bool possible = false;
    for (const VerbSpelling& spelling : kVerbs) {
        if (received.size() < spelling.prefix.size()) {
            possible = possible || spelling.prefix.starts_with(received);
            continue;
        }
        if (!received.starts_with(spelling.prefix))
            continue;
        request.verb = spelling.verb;
        const std::string_view rest = received.substr(spelling.prefix.size());
        for (const ServedFile& file : kFiles) {
            const std::string_view name = nameFor(spelling.verb, file);
            if (name.empty())
                continue;
            if (rest.starts_with(name)) {
                request.state = Request::State::Complete;
                request.file = &file;
                request.length = spelling.prefix.size() + name.size();
                return request;
            }
            possible = possible || name.starts_with(rest);
        }
        break;
    }
    request.state = possible ? Request::State::Incomplete : Request::State::Invalid;
    return request;
}

}  // namespace hg::dataserver
