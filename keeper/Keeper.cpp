#include "keeper/Keeper.h"

#include <cstdio>

#include "accountstore/AccountStore.h"
#include "accountstore/EventLog.h"
#include "accountstore/GroupsFile.h"
#include "accountstore/PasswordDigest.h"
#include "accountstore/SafeRewrite.h"
#include "accountstore/StartupEntry.h"
#include "accountstore/Text.h"
#include "keeper/GroupRestrictions.h"
#include "keeper/NewFileMode.h"
#include "keeper/Version.h"

namespace hg::keeper {
namespace {

Message reply(std::initializer_list<std::string_view> fields) {
    Message message;
    for (std::string_view field : fields) message.fields.emplace_back(field);
    return message;
}

Message refused(std::string_view why) {
    return reply({kRefused, why});
}

Message failed(std::string_view why) {
    return reply({kFailed, why});
}

void tell(std::string_view problem) {
    if (!problem.empty())
        std::fprintf(stderr, "hgkeeper: %.*s\n", static_cast<int>(problem.size()), problem.data());
}

constexpr std::string_view kWrongAdministrator =
    "the administrator's name or password is not right";
constexpr std::string_view kNotPrivileged =
    "only root or an administrator may change the data files and logs, or read the secret ones";

bool isLog(std::string_view path) {
    return text::startsWithIgnoringCase(path, kLogsDirectory);
}

}  // namespace

std::string_view storePath(std::string_view path) {
    for (const DataFileEntry& entry : dataFiles()) {
        if (text::equalIgnoringCase(entry.path, path))
            return entry.path;
    }
    for (LogFile log : {LogFile::Locker, LogFile::Admin, LogFile::Error}) {
        if (text::equalIgnoringCase(logFilePath(log), path))
            return logFilePath(log);
    }
    return {};
}

bool isSecret(std::string_view path) {
    const std::string_view known = storePath(path);
    return known == dataFilePath(DataFile::Passwords) ||
           known == dataFilePath(DataFile::Administrators) || (!known.empty() && isLog(known));
}

Message Keeper::handle(Request request) {
    std::vector<std::string>& args = request.args;
    switch (request.verb) {
        case Verb::Login:
            return login(args);
        case Verb::Password:
            return changePassword(args);
        case Verb::MustChange:
            return mustChange(args);
        case Verb::Apply:
            return apply(args);
        case Verb::SessionEnd:
            return sessionEnd();
        case Verb::Admin:
            return admin(args);
        case Verb::AdminsExist:
            return adminsExist();
        case Verb::Read:
            return read(args);
        case Verb::Replace:
            return replace(args);
        case Verb::Append:
            return append(args);
        case Verb::Download:
            return download(args);
    }
    return refused("no such request");
}

template <class Check>
Expected<bool, std::string> Keeper::throttled(std::string_view name, Check&& check) {
    if (const Status turn = store_.throttle.before(name); !turn)
        return "the password check cannot be made: " + turn.error().message;
    const bool passed = check();
    if (const Status noted = store_.throttle.after(name, passed); !noted)
        tell(noted.error().message);
    return passed;
}

Message Keeper::login(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    const std::string& password = args[1];
    LoginDecision decision;
    const NewFileMode mode(true);  // locker.txt
    const Expected<bool, std::string> passed = throttled(name, [&] {
        decision = decideLogin(store_.files, store_.clock, name, password);
        return decision.verdict != LoginVerdict::Incorrect;
    });
    if (!passed)
        return failed(passed.error());
    for (const std::string& problem : decision.problems) tell(problem);
    Message out = reply({kOk, wordOf(decision.verdict)});
    for (std::string& group : decision.groups) out.fields.push_back(std::move(group));
    return out;
}

Message Keeper::changePassword(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    const Expected<bool> allowed = hasName(store_.files, DataFile::MayChangePassword, name);
    if (!allowed)
        tell(allowed.error().message);
    if (!allowed || !*allowed)
        return refused("the user may not change the password");
    PasswordChangeOutcome outcome;
    const NewFileMode mode(true);
    const Expected<bool, std::string> passed = throttled(name, [&] {
        outcome = changeOwnPassword(store_.files, name, args[1], args[2], args[2]);
        return outcome.result != PasswordChangeResult::WrongOldPassword;
    });
    if (!passed)
        return failed(passed.error());
    return reply({kOk, wordOf(outcome.result), outcome.problem});
}

Message Keeper::mustChange(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    const std::string& loginPassword = args[1];
    const Expected<bool, std::string> right = throttled(name, [&] {
        const Expected<bool> found = checkLogin(store_.files, name, loginPassword);
        return found && *found;
    });
    if (!right)
        return failed(right.error());
    if (!*right)
        return reply({kOk, wordOf(PasswordChangeResult::WrongOldPassword), ""});
    const Expected<bool> due = hasName(store_.files, DataFile::MustChangePassword, name);
    if (!due)
        tell(due.error().message);
    if (!due || !*due)
        return refused("the user is not due a password change");
    PasswordChangeOutcome outcome;
    {
        const NewFileMode secret(true);
        outcome = replaceEntryLine(store_.files, name, loginPassword, args[2]);
    }
    if (outcome.result == PasswordChangeResult::Changed) {
        const NewFileMode open(false);
        if (const Status dropped = dropName(store_.files, DataFile::MustChangePassword, name);
            !dropped) {
            outcome.problem += (outcome.problem.empty() ? "" : "; ") + dropped.error().message;
        }
    }
    return reply({kOk, wordOf(outcome.result), outcome.problem});
}

Message Keeper::apply(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    const std::string& group = args[2];
    const Expected<bool, std::string> right = throttled(name, [&] {
        const Expected<bool> found = checkLogin(store_.files, name, args[1]);
        return found && *found;
    });
    if (!right)
        return failed(right.error());
    if (!*right)
        return refused("the name and password do not match");
    // The login's own later steps hold too: a disabled user or one due a password change gets no
    // desktop, whatever asks.
    for (DataFile list : {DataFile::Disabled, DataFile::MustChangePassword}) {
        const Expected<bool> listed = hasName(store_.files, list, name);
        if (!listed || *listed)
            return refused(list == DataFile::Disabled ? "the user is disabled"
                                                      : "the user must change the password first");
    }
    const Expected<std::vector<std::string>> groups = listGroupsOfUser(store_.files, name);
    if (!groups)
        return failed(groups.error().message);
    bool member = false;
    for (const std::string& own : *groups) member = member || text::equalIgnoringCase(own, group);
    if (!member)
        return refused("the user is not a member of that group");
    const NewFileMode mode(false);
    const Status applied =
        applyGroupRestrictions(store_.files, store_.registry, store_.lockdown, group);
    if (!applied)
        return failed(applied.error().message);
    return reply({kOk});
}

Message Keeper::sessionEnd() {
    const NewFileMode mode(false);
    writeStartupEntry(store_.registry, store_.applicationDirectory);
    return reply({kOk});
}

Message Keeper::admin(const std::vector<std::string>& args) {
    const std::string& name = args[0];
    Expected<AdminCheck> check = IoError{};
    const Expected<bool, std::string> passed = throttled(name, [&] {
        check = checkAdministrator(store_.files, name, args[1]);
        return check && *check == AdminCheck::Accepted;
    });
    if (!passed)
        return failed(passed.error());
    if (!check)
        return failed(check.error().message);
    const NewFileMode mode(true);
    std::string message;
    if (*check == AdminCheck::NotAdministrator)
        message = logmsg::notAdministrator(name);
    if (*check == AdminCheck::WrongPassword)
        message = logmsg::invalidAdminPassword(name);
    if (!message.empty()) {
        if (const Status logged = appendLog(store_.files, store_.clock, LogFile::Admin, message);
            !logged) {
            return failed(logged.error().message);
        }
    }
    return reply({kOk, wordOf(*check)});
}

Message Keeper::adminsExist() {
    const Expected<std::string> bytes =
        store_.files.readAll(dataFilePath(DataFile::Administrators));
    if (!bytes) {
        if (bytes.error().kind == IoError::Kind::NotFound)
            return reply({kMissing, bytes.error().message});
        return failed(bytes.error().message);
    }
    return reply({kOk, text::holdsNonEmptyLine(*bytes) ? "YES" : "NO"});
}

std::optional<Message> Keeper::refusal(std::string_view name, std::string_view password,
                                       bool secretRead) {
    if (caller_.privileged)
        return std::nullopt;
    if (name.empty() && password.empty()) {
        if (secretRead)
            return refused(kNotPrivileged);
        return std::nullopt;
    }
    const Expected<bool, std::string> accepted = throttled(name, [&] {
        const Expected<AdminCheck> check = checkAdministrator(store_.files, name, password);
        return check && *check == AdminCheck::Accepted;
    });
    if (!accepted)
        return failed(accepted.error());
    if (!*accepted)
        return refused(kWrongAdministrator);
    return std::nullopt;
}

Message Keeper::read(const std::vector<std::string>& args) {
    const std::string_view path = storePath(args[2]);
    if (path.empty())
        return refused("not a data file or log: " + args[2]);
    if (std::optional<Message> no = refusal(args[0], args[1], isSecret(path)))
        return std::move(*no);
    Expected<std::string> bytes = store_.files.readAll(path);
    if (!bytes) {
        return reply({bytes.error().kind == IoError::Kind::NotFound ? kMissing : kFailed,
                      bytes.error().message});
    }
    Message out;
    out.fields.emplace_back(kOk);
    out.fields.push_back(seen_.see(path, *bytes).mark);
    out.fields.push_back(std::move(*bytes));
    return out;
}

Message Keeper::replace(std::vector<std::string>& args) {
    return change(args, false);
}

Message Keeper::append(std::vector<std::string>& args) {
    return change(args, true);
}

Message Keeper::change(std::vector<std::string>& args, bool appending) {
    const std::string_view path = storePath(args[2]);
    if (path.empty())
        return refused("not a data file or log: " + args[2]);
    if (!caller_.privileged && args[0].empty())
        return refused(kNotPrivileged);
    if (std::optional<Message> no = refusal(args[0], args[1], true))
        return std::move(*no);
    const std::string& version = args[3];
    std::string& bytes = args[4];
    const NewFileMode mode(isSecret(path));
    Expected<WriterLock> lock = store_.files.lockWriters(directoryOf(path));
    if (!lock)
        return failed(lock.error().message);
    // What the file holds now: for the comparison, and for the safe rewrite's previous version. An
    // append without a version needs neither.
    bool exists = false;
    bool holds = false;    // the file holds the bytes of `version`
    std::string previous;  // its bytes, where this conversation keeps none
    if (!version.empty() || !appending) {
        Expected<std::string> read = store_.files.readAll(path);
        if (!read && read.error().kind != IoError::Kind::NotFound)
            return failed(read.error().message);
        if (read) {
            exists = true;
            if (!appending && read->size() > SeenFiles::kMaxSeen)
                previous = *read;
            holds = seen_.see(path, std::move(*read), version).claimedHolds;
        }
    }
    if (!version.empty() && !holds)
        return reply({kChanged, std::string(path) + " was changed since it was read"});
    if (appending) {
        if (const Status added = store_.files.append(path, bytes); !added)
            return failed(added.error().message);
        return reply({kOk, exists ? seen_.extend(path, bytes) : std::string()});
    }
    // A log is emptied and written as the log rules do it; a data file by the safe rewrite.
    const std::string_view old = exists ? seen_.bytesOf(path).value_or(previous) : "";
    const Status written = isLog(path) ? store_.files.writeAll(path, bytes, true)
                                       : replaceFile(store_.files, path, old, bytes).status();
    if (!written)
        return failed(written.error().message);
    return reply({kOk, seen_.replaced(path, std::move(bytes))});
}

Message Keeper::download(const std::vector<std::string>& args) {
    const std::optional<wire::Program> set = setOf(args[0]);
    if (!set)
        return refused("no data set is called \"" + args[0] + "\"");
    if (store_.network == nullptr)
        return failed("this keeper has no connection to a data server");
    DownloadPlace place{store_.files, store_.registry, *store_.network, store_.replyBounds,
                        store_.downloadLock};
    const Notes tell = notes_ ? notes_ : [](const Message&) { return true; };
    return downloadSet(place, *set, tell);
}

}  // namespace hg::keeper
