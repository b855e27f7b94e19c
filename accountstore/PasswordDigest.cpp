#include "accountstore/PasswordDigest.h"

#include <cstdint>
#include <cstring>

#include "accountstore/AccountStore.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/Text.h"

namespace hg {

std::string passwordDigest(std::string_view password) {
    std::uint64_t sum = 0;
    for (char c : password) sum += static_cast<unsigned char>(c);
    return std::to_string(sum * 20);
}

std::string entryLine(std::string_view name, std::string_view password) {
    std::string line = text::upperCase(name);
    line += kEntrySeparator;
    line += passwordDigest(password);
    return line;
}

bool isLoginLine(std::string_view line, std::string_view name, std::string_view password) {
    return text::equalIgnoringCase(line, entryLine(name, password));
}

bool isEntryOf(std::string_view line, std::string_view name) {
    if (line.size() < name.size() + 1)
        return false;
    return text::startsWithIgnoringCase(line, name) && line[name.size()] == kEntrySeparator;
}

namespace {

// Where a line of `bytes` begins, by the line rule (CR or CR LF ends a line; LF alone is data).
bool startsLine(std::string_view bytes, std::size_t at) {
    if (at == 0)
        return true;
    if (bytes[at - 1] == '\r')
        return bytes[at] != '\n';  // an LF right after a CR belongs to that line's end
    return bytes[at - 1] == '\n' && at >= 2 && bytes[at - 2] == '\r';
}

}  // namespace

bool holdsLoginLine(std::string_view pfileBytes, std::string_view name, std::string_view password) {
    const std::string wanted = entryLine(name, password);
    if (wanted.find('\r') != std::string::npos)
        return false;  // no line holds a CR
    // The separator and the digest's digits upper-case from no other byte, so a matching line ends
    // with exactly these bytes. They are looked for in the whole file at once (the per-line walk
    // costs more than the read); only where they end a line is the name before them compared.
    const std::size_t nameSize = wanted.size() - passwordDigest(password).size() - 1;
    const std::string_view tail = std::string_view(wanted).substr(nameSize);
    std::size_t from = 0;
    while (from < pfileBytes.size()) {
        const void* hit =
            memmem(pfileBytes.data() + from, pfileBytes.size() - from, tail.data(), tail.size());
        if (hit == nullptr)
            return false;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - pfileBytes.data());
        from = at + 1;
        const std::size_t end = at + tail.size();
        if (at < nameSize || (end < pfileBytes.size() && pfileBytes[end] != '\r'))
            continue;
        const std::size_t start = at - nameSize;
        if (startsLine(pfileBytes, start) &&
            text::equalIgnoringCase(pfileBytes.substr(start, nameSize),
                                    std::string_view(wanted).substr(0, nameSize))) {
            return true;
        }
    }
    return false;
}

Expected<bool> checkLogin(const Files& files, std::string_view name, std::string_view password) {
    Expected<std::string> bytes = files.readAll(dataFilePath(DataFile::Passwords));
    if (!bytes)
        return bytes.error();
    return holdsLoginLine(*bytes, name, password);
}

Status changeLoginPassword(Files& files, std::string_view name, std::string_view oldPassword,
                           std::string_view newPassword) {
    const std::string_view path = dataFilePath(DataFile::Passwords);
    if (!storableLine(name)) {
        return IoError{IoError::Kind::Failed,
                       "refused: a name holding CR or LF cannot be stored in " + std::string(path)};
    }
    const std::string oldLine = entryLine(name, oldPassword);
    return rewriteEachLine(files, path,
                           [&](std::string_view line, NewCopy& out) {
                               if (!text::equalIgnoringCase(line, oldLine))
                                   out.line(line);
                           },
                           {entryLine(name, newPassword)})
        .status();
}

}  // namespace hg
