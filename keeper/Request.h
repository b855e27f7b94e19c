// Request: what a caller may ask hgkeeper, checked against one table — the verb, how many fields
// follow it and how long each may be. A message that does not fit the table is no request.
//
//   LOGIN       name password                    the login check of the locker
//   PASSWORD    name old new                     the voluntary password change
//   MUSTCHANGE  name login-password new          the forced change, then off mcpass.ini
//   APPLY       name password group              the group's restrictions, for a login it checks
//   SESSIONEND                                   the locker's start-up entry written back
//   ADMIN       name password                    the console's administrator login
//   ADMINSEXIST                                  whether any administrator is listed
//   READ        name password path               a data file or log
//   REPLACE     name password path version bytes a data file or log replaced whole
//   APPEND      name password path version bytes bytes added at its end
//   DOWNLOAD    set                              the network edition's data set (LOCKER or
//                                                CONSOLE) fetched from the configured server
//
// name and password of READ, REPLACE and APPEND are an administrator's, or empty (root, or the
// state's owner, needs none). `version` is the version the caller read (see Version.h), or empty
// for none: then the write does not depend on what the file holds. DOWNLOAD carries no file: what
// it writes, the keeper received from the server itself (SetDownload.h). Its reply follows notes
// of its progress, one per step of a row: NOTE step row (the row counted from 1 in DownloadRows'
// order); a failure's reply names the row it happened at (0: none).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accountstore/Administrators.h"
#include "accountstore/DelegatedDownload.h"
#include "accountstore/LoginDecision.h"
#include "accountstore/PasswordChange.h"
#include "keeper/Message.h"
#include "platform/core/Expected.h"

namespace hg::keeper {

enum class Verb {
    Login,
    Password,
    MustChange,
    Apply,
    SessionEnd,
    Admin,
    AdminsExist,
    Read,
    Replace,
    Append,
    Download,
};

struct Request {
    Verb verb = Verb::Login;
    std::vector<std::string> args;  // as many as the verb takes, each within its bound
    bool operator==(const Request&) const = default;
};

// The verb's word in messages ("LOGIN").
std::string_view verbWord(Verb verb);

// The request a message carries (its fields moved in), or why it is none.
Expected<Request, std::string> requestOf(Message message);
// The message of a request (the client's side).
Message messageOf(const Request& request);

// Reply statuses, the first field of every reply.
inline constexpr std::string_view kOk = "OK";
inline constexpr std::string_view kRefused = "REFUSED";  // the caller may not ask this
inline constexpr std::string_view kChanged = "CHANGED";  // the file is not the version read
inline constexpr std::string_view kMissing = "MISSING";  // the file does not exist
inline constexpr std::string_view kFailed = "FAILED";    // the store could not do it

// DOWNLOAD's set: "LOCKER" or "CONSOLE", the program whose rows it fetches.
std::string_view setWord(wire::Program program);
std::optional<wire::Program> setOf(std::string_view word);

// A note of a request still under way; its reply follows.
inline constexpr std::string_view kNote = "NOTE";
using wire::RowNote;
using wire::RowStep;
// A row as notes and replies name it: counted from 1, "0" for none.
std::string rowField(std::optional<std::size_t> row);
std::optional<std::size_t> rowOfField(std::string_view field);
Message noteMessage(const RowNote& note);
// The note a message is, or nothing when it is none.
std::optional<RowNote> rowNoteOf(const Message& message);

// The words that stand for outcomes in replies ("SEVERALGROUPS", "WRONGPASSWORD"), and back.
std::string_view wordOf(LoginVerdict verdict);
std::string_view wordOf(PasswordChangeResult result);
std::string_view wordOf(AdminCheck check);
std::optional<LoginVerdict> loginVerdictOf(std::string_view word);
std::optional<PasswordChangeResult> passwordResultOf(std::string_view word);
std::optional<AdminCheck> adminCheckOf(std::string_view word);

}  // namespace hg::keeper
