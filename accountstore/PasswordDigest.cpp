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

// The entry line looked for: the name part is compared ignoring case, the separator and digest
// (the tail) byte for byte, since no other byte upper-cases to them.
struct Wanted {
    std::string line;  // upper case already
    std::size_t nameSize;
    std::string_view tail() const { return std::string_view(line).substr(nameSize); }

    // Whether `bytes` equals the name part ignoring case, from its end (where the names of one
    // class tend to differ: user0041, user0042), folding only a byte that differs.
    bool sameName(const char* bytes) const {
        std::size_t i = nameSize;
        while (i > 0 &&
               (bytes[i - 1] == line[i - 1] || text::upperByte(bytes[i - 1]) == line[i - 1]))
            --i;
        return i == 0;
    }
};

// Where a line of `bytes` begins, by the line rule (CR or CR LF ends a line; LF alone is data).
bool startsLine(std::string_view bytes, std::size_t at) {
    if (at == 0)
        return true;
    if (bytes[at - 1] == '\r')
        return bytes[at] != '\n';  // an LF right after a CR belongs to that line's end
    return bytes[at - 1] == '\n' && at >= 2 && bytes[at - 2] == '\r';
}

// The start of the line that holds the byte at `at`.
std::size_t lineStartOf(std::string_view bytes, std::size_t at) {
    const void* cr = memrchr(bytes.data(), '\r', at);
    if (cr == nullptr)
        return 0;
    std::size_t start = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data()) + 1;
    if (start < at && bytes[start] == '\n')
        ++start;
    return start;
}

// Every line from `from` (a line start) on, one after the other, as a plain scan walks them:
// only a line as long as the entry line is compared.
bool walkLines(std::string_view bytes, std::size_t from, const Wanted& wanted) {
    const char* line = bytes.data() + from;
    const char* const end = bytes.data() + bytes.size();
    const std::string_view tail = wanted.tail();
    while (line < end) {
        const auto* cr = static_cast<const char*>(std::memchr(line, '\r', end - line));
        const char* const lineEnd = cr != nullptr ? cr : end;
        if (static_cast<std::size_t>(lineEnd - line) == wanted.line.size() &&
            std::memcmp(line + wanted.nameSize, tail.data(), tail.size()) == 0 &&
            wanted.sameName(line)) {
            return true;
        }
        if (cr == nullptr)
            return false;
        line = cr + 1;
        if (line < end && *line == '\n')
            ++line;
    }
    return false;
}

}  // namespace

bool holdsLoginLine(std::string_view pfileBytes, std::string_view name, std::string_view password) {
    const Wanted wanted{entryLine(name, password), name.size()};
    if (wanted.line.find('\r') != std::string::npos)
        return false;  // no line holds a CR
    const std::string_view tail = wanted.tail();
    // The separator and digest are searched for in the whole file at once, which skips through
    // bytes faster than any walk from line to line; only where they end a line is the name before
    // them compared. When most lines share the digest (a class created with one password), nearly
    // every line is such a hit and the search costs more than the walk: after more hits than one
    // in 256 bytes (and a few), the rest of the file is walked line by line instead.
    std::size_t from = 0;
    std::size_t misses = 0;
    while (from < pfileBytes.size()) {
        const void* hit =
            memmem(pfileBytes.data() + from, pfileBytes.size() - from, tail.data(), tail.size());
        if (hit == nullptr)
            return false;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - pfileBytes.data());
        const std::size_t end = at + tail.size();
        if (at >= wanted.nameSize && (end == pfileBytes.size() || pfileBytes[end] == '\r') &&
            startsLine(pfileBytes, at - wanted.nameSize) &&
            wanted.sameName(pfileBytes.data() + at - wanted.nameSize)) {
            return true;
        }
        if (++misses > 16 + at / 256)
            return walkLines(pfileBytes, lineStartOf(pfileBytes, at), wanted);
        from = at + 1;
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
