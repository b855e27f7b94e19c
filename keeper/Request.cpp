/*
 * Keeps the request verbs and the reply words in tables and maps between them. verbTable gives
 * each verb its word and the byte bounds of the fields after it. requestOf checks those bounds
 * when turning a parsed Message into a Request, and messageOf goes the other way. The Word tables
 * map enum values to wire words in both directions with linear scans. rowField, rowOfField,
 * noteMessage and rowNoteOf write and read a download's progress notes, with rows counted from one
 * on the wire and from zero in code.
 */
#include "keeper/Request.h"

#include <array>
#include <iterator>

namespace hg::keeper {
namespace {

// Bounds of the fields, in bytes.
constexpr std::size_t kName = 256;
constexpr std::size_t kPassword = 256;
constexpr std::size_t kPath = 64;
constexpr std::size_t kVersion = 64;
constexpr std::size_t kBytes = 64u << 20;
constexpr std::size_t kSet = 16;

struct VerbRow {
    Verb verb;
    std::string_view word;
    // Their count is the exact number of fields requestOf demands after the verb.
    std::vector<std::size_t> bounds;  // one per field after the verb
};

// Built once, on first use, as a function-local static. Both verbWord and requestOf scan it in
// order.
const std::array<VerbRow, 11>& verbTable() {
    static const std::array<VerbRow, 11> table = {{
        {Verb::Login, "LOGIN", {kName, kPassword}},
        {Verb::Password, "PASSWORD", {kName, kPassword, kPassword}},
        {Verb::MustChange, "MUSTCHANGE", {kName, kPassword, kPassword}},
        {Verb::Apply, "APPLY", {kName, kPassword, kName}},
        {Verb::SessionEnd, "SESSIONEND", {}},
        {Verb::Admin, "ADMIN", {kName, kPassword}},
        {Verb::AdminsExist, "ADMINSEXIST", {}},
        {Verb::Read, "READ", {kName, kPassword, kPath}},
        {Verb::Replace, "REPLACE", {kName, kPassword, kPath, kVersion, kBytes}},
        {Verb::Append, "APPEND", {kName, kPassword, kPath, kVersion, kBytes}},
        {Verb::Download, "DOWNLOAD", {kSet}},
    }};
    return table;
}

template <class E>
struct Word {
    E value;
    std::string_view word;
};

constexpr Word<LoginVerdict> kVerdicts[] = {
    {LoginVerdict::Incorrect, "INCORRECT"},   {LoginVerdict::Disabled, "DISABLED"},
    {LoginVerdict::MustChange, "MUSTCHANGE"}, {LoginVerdict::NoGroups, "NOGROUPS"},
    {LoginVerdict::OneGroup, "ONEGROUP"},     {LoginVerdict::SeveralGroups, "SEVERALGROUPS"},
};
constexpr Word<PasswordChangeResult> kPasswordResults[] = {
    {PasswordChangeResult::Mismatch, "MISMATCH"},
    {PasswordChangeResult::WrongOldPassword, "WRONGOLD"},
    {PasswordChangeResult::Changed, "CHANGED"},
    {PasswordChangeResult::Failed, "FAILED"},
};
constexpr Word<AdminCheck> kAdminChecks[] = {
    {AdminCheck::NotAdministrator, "NOTADMIN"},
    {AdminCheck::PasswordFileMissing, "NOPFILE"},
    {AdminCheck::WrongPassword, "WRONGPASSWORD"},
    {AdminCheck::Accepted, "ACCEPTED"},
};

constexpr Word<wire::Program> kSets[] = {
    {wire::Program::Locker, "LOCKER"},
    {wire::Program::Console, "CONSOLE"},
};
constexpr Word<RowStep> kSteps[] = {
    {RowStep::Connected, "CONNECTED"},
    {RowStep::DataArriving, "DATA"},
    {RowStep::Received, "RECEIVED"},
    {RowStep::ClosedWithoutData, "NODATA"},
};

template <class E, std::size_t N>
std::string_view wordIn(const Word<E> (&table)[N], E value) {
    for (const Word<E>& row : table) {
        if (row.value == value)
            return row.word;
    }
    // A value with no row gives an empty word.
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueIn(const Word<E> (&table)[N], std::string_view word) {
    for (const Word<E>& row : table) {
        if (row.word == word)
            return row.value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view wordOf(LoginVerdict verdict) {
    return wordIn(kVerdicts, verdict);
}
std::string_view wordOf(PasswordChangeResult result) {
    return wordIn(kPasswordResults, result);
}
std::string_view wordOf(AdminCheck check) {
    return wordIn(kAdminChecks, check);
}
std::optional<LoginVerdict> loginVerdictOf(std::string_view word) {
    return valueIn(kVerdicts, word);
}
std::optional<PasswordChangeResult> passwordResultOf(std::string_view word) {
    return valueIn(kPasswordResults, word);
}
std::optional<AdminCheck> adminCheckOf(std::string_view word) {
    return valueIn(kAdminChecks, word);
}

std::string_view setWord(wire::Program program) {
    return wordIn(kSets, program);
}
std::optional<wire::Program> setOf(std::string_view word) {
    return valueIn(kSets, word);
}

std::string rowField(std::optional<std::size_t> row) {
    // No row gives "0"; row 0 gives "1".
    return std::to_string(row ? *row + 1 : 0);
}

std::optional<std::size_t> rowOfField(std::string_view field) {
    // One or two digits, 1 to the number of rows.
    if (field.empty() || field.size() > 2 ||
        field.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t row = 0;
    for (char c : field) row = row * 10 + static_cast<std::size_t>(c - '0');
    // "0" and numbers past the download table's size are refused. For example "3" gives index 2.
    if (row == 0 || row > wire::downloadRows().size())
        return std::nullopt;
    return row - 1;
}

Message noteMessage(const RowNote& note) {
    return Message{
        {std::string(kNote), std::string(wordIn(kSteps, note.step)), rowField(note.row)}};
}

std::optional<RowNote> rowNoteOf(const Message& message) {
    const std::vector<std::string>& f = message.fields;
    // A note is exactly the note word, a step word and a row field.
    if (f.size() != 3 || f[0] != kNote)
        return std::nullopt;
    const std::optional<RowStep> step = valueIn(kSteps, f[1]);
    const std::optional<std::size_t> row = rowOfField(f[2]);
    if (!step || !row)
        return std::nullopt;
    return RowNote{*step, *row};
}

std::string_view verbWord(Verb verb) {
    for (const VerbRow& row : verbTable()) {
        if (row.verb == verb)
            return row.word;
    }
    return {};
}

// Takes the message by value so that its fields can be moved into the request's arguments.
Expected<Request, std::string> requestOf(Message message) {
    if (message.fields.empty())
        return std::string("an empty request");
    const std::string& word = message.fields.front();
    for (const VerbRow& row : verbTable()) {
        if (row.word != word)
            continue;
        // The count is checked before any bound. For example, LOGIN with one field gives "LOGIN
        // takes 2 fields, not 1".
        if (message.fields.size() != row.bounds.size() + 1) {
            return std::string(row.word) + " takes " + std::to_string(row.bounds.size()) +
                   " fields, not " + std::to_string(message.fields.size() - 1);
        }
        Request request{row.verb,
                        {std::make_move_iterator(message.fields.begin() + 1),
                         std::make_move_iterator(message.fields.end())}};
        for (std::size_t i = 0; i < row.bounds.size(); ++i) {
            // Fields are numbered from 1 after the verb in the error, matching the verb table's
            // bound positions.
            if (request.args[i].size() > row.bounds[i]) {
                return std::string(row.word) + " field " + std::to_string(i + 1) +
                       " is longer than " + std::to_string(row.bounds[i]) + " bytes";
            }
        }
        return request;
    }
    // An unknown word is cut to 16 bytes plus "..." so that a long field does not flood the error
    // text.
    return std::string("no request is called \"") +
           (word.size() <= 16 ? word : word.substr(0, 16) + "...") + "\"";
}

Message messageOf(const Request& request) {
    Message message;
    message.fields.reserve(request.args.size() + 1);
    // A verb with no table row gives an empty first field.
    message.fields.emplace_back(verbWord(request.verb));
    message.fields.insert(message.fields.end(), request.args.begin(), request.args.end());
    return message;
}

}  // namespace hg::keeper
