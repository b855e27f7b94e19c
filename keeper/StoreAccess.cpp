/*
 * Provides the two StoreAccess implementations and the choice between them. EmbeddedStore calls
 * the account store's functions directly on the program's own Files, registry hive, desktop
 * lockdown and clock. KeeperStore turns each call into a Request sent over a KeeperLink and maps
 * the reply's fields back into the same result types. The locker's requests open and close a
 * conversation each, while the console's ADMIN and ADMINSEXIST keep the link open. An accepted
 * administrator login hands the credentials to KeeperFiles and enables mayChange, so the console's
 * file access depends on admitAdministrator having succeeded first, unless the process runs as
 * root.
 */
#include "keeper/StoreAccess.h"

#include <unistd.h>

#include "accountstore/AccountStore.h"
#include "accountstore/EventLog.h"
#include "accountstore/StartupEntry.h"
#include "accountstore/Text.h"
#include "keeper/GroupRestrictions.h"
#include "keeper/Installation.h"
#include "keeper/KeeperDownload.h"
#include "keeper/KeeperFiles.h"
#include "keeper/KeeperLink.h"

namespace hg::keeper {
namespace {

// The program's own process does the work, under the store's rules and its user's rights.
class EmbeddedStore final : public StoreAccess {
public:
    // Only references to the services are stored, so they must outlive this object.
    EmbeddedStore(std::string applicationDirectory, Files& files, RegistryHive& registry,
                  DesktopLockdown& lockdown, const Clock& clock)
        : applicationDirectory_(std::move(applicationDirectory)),
          files_(files),
          registry_(registry),
          lockdown_(lockdown),
          clock_(clock) {}

    bool throughKeeper() const override { return false; }
    // There is no separate process to reach, so the store always counts as ready.
    Status ready() override { return success(); }

    LoginDecision decideLogin(std::string_view name, std::string_view password) override {
        return hg::decideLogin(files_, clock_, name, password);
    }
    LoginDecision decideOfflineLogin(std::string_view name, std::string_view password) override {
        return hg::decideOfflineLogin(files_, clock_, name, password);
    }
    PasswordChangeOutcome changeOwnPassword(std::string_view name, std::string_view oldPassword,
                                            std::string_view newPassword,
                                            std::string_view verify) override {
        return hg::changeOwnPassword(files_, name, oldPassword, newPassword, verify);
    }
    PasswordChangeOutcome changeRequiredPassword(std::string_view name,
                                                 std::string_view loginPassword,
                                                 std::string_view newPassword,
                                                 std::string_view verify) override {
        return hg::changeRequiredPassword(files_, name, loginPassword, newPassword, verify);
    }
    // The name and password are not checked here; the group is applied directly with the program's
    // own rights.
    Status applyGroup(std::string_view, std::string_view, std::string_view group) override {
        return applyGroupRestrictions(files_, registry_, lockdown_, group);
    }
    Status endSession() override {
        // The start-up entry is written first, and the status returned is the one from clearing
        // the lockdown.
        writeStartupEntry(registry_, applicationDirectory_);
        // The next user starts without this session's desktop restrictions.
        return lockdown_.clear();
    }
    // A failed check is returned as it is, with `logged` left as success. Only NotAdministrator
    // and WrongPassword write a line to the admin log, and an accepted login writes none.
    Admission admitAdministrator(std::string_view name, std::string_view password) override {
        Admission admission;
        admission.check = checkAdministrator(files_, name, password);
        if (!admission.check)
            return admission;
        if (*admission.check == AdminCheck::NotAdministrator)
            admission.logged =
                appendLog(files_, clock_, LogFile::Admin, logmsg::notAdministrator(name));
        if (*admission.check == AdminCheck::WrongPassword)
            admission.logged =
                appendLog(files_, clock_, LogFile::Admin, logmsg::invalidAdminPassword(name));
        return admission;
    }
    // A missing Administrators file means no administrator, while other read errors are passed on.
    // Otherwise the result is true when the file holds any non-empty line.
    Expected<bool> anyAdministrator() override {
        Expected<std::string> bytes = files_.readAll(dataFilePath(DataFile::Administrators));
        if (!bytes)
            return bytes.error().kind == IoError::Kind::NotFound ? Expected<bool>(false)
                                                                 : Expected<bool>(bytes.error());
        return text::holdsNonEmptyLine(*bytes);
    }
    bool mayChange() const override { return true; }
    Files& files() override { return files_; }
    // No delegated download exists here.
    std::unique_ptr<wire::DelegatedDownload> download() override { return nullptr; }

private:
    std::string applicationDirectory_;
    Files& files_;
    RegistryHive& registry_;
    DesktopLockdown& lockdown_;
    const Clock& clock_;
};

// Every change is a request to hgkeeper; nothing here writes the store.
class KeeperStore final : public StoreAccess {
public:
    // Members are initialized in declaration order, so program_ copies the name before link_ moves
    // it, and link_ exists before files_ is built on it.
    KeeperStore(std::string applicationDirectory, std::string program)
        : program_(program),
          link_(std::move(program)),
          files_(link_, std::move(applicationDirectory)) {}

    bool throughKeeper() const override { return true; }

    // Uses ADMINSEXIST as a probe without closing the link. FAILED and REFUSED become the error
    // returned, and any other status (OK or MISSING) means the keeper is reachable.
    Status ready() override {
        const Expected<Message> reply = link_.ask({Verb::AdminsExist, {}});
        if (!reply)
            return reply.error();
        if (reply->fields.front() == kFailed || reply->fields.front() == kRefused)
            return *errorOf(*reply);
        return success();
    }

    LoginDecision decideLogin(std::string_view name, std::string_view password) override {
        LoginDecision decision;
        const Expected<Message> reply =
            once({Verb::Login, {std::string(name), std::string(password)}});
        std::optional<LoginVerdict> verdict;
        // The reply has the form OK, verdict word, then groups. For example, {OK, word, staff,
        // guests} gives that verdict and the groups {staff, guests}. Any other shape, or an
        // unknown word, gives Unchecked with the reason from trouble.
        if (reply && reply->fields.front() == kOk && reply->fields.size() >= 2)
            verdict = loginVerdictOf(reply->fields[1]);
        if (!verdict) {
            decision.verdict = LoginVerdict::Unchecked;
            decision.problems.push_back(trouble(reply));
            return decision;
        }
        decision.verdict = *verdict;
        decision.groups.assign(reply->fields.begin() + 2, reply->fields.end());
        return decision;
    }
    LoginDecision decideOfflineLogin(std::string_view, std::string_view) override {
        // hgkeeper has no offline request: the locker does not offer one on an installed system.
        return {LoginVerdict::Unchecked, {}, {"hgkeeper does not check offline logins"}};
    }
    PasswordChangeOutcome changeOwnPassword(std::string_view name, std::string_view oldPassword,
                                            std::string_view newPassword,
                                            std::string_view verify) override {
        // The confirmation is compared locally, so a mismatch never reaches hgkeeper.
        if (verify != newPassword)
            return {PasswordChangeResult::Mismatch, {}};
        return passwordChange(
            once({Verb::Password,
                  {std::string(name), std::string(oldPassword), std::string(newPassword)}}));
    }
    PasswordChangeOutcome changeRequiredPassword(std::string_view name,
                                                 std::string_view loginPassword,
                                                 std::string_view newPassword,
                                                 std::string_view verify) override {
        // As in changeOwnPassword, a mismatch is decided here and no request is sent.
        if (verify != newPassword)
            return {PasswordChangeResult::Mismatch, {}};
        return passwordChange(
            once({Verb::MustChange,
                  {std::string(name), std::string(loginPassword), std::string(newPassword)}}));
    }
    Status applyGroup(std::string_view name, std::string_view password,
                      std::string_view group) override {
        return status(
            once({Verb::Apply, {std::string(name), std::string(password), std::string(group)}}));
    }
    // Any status other than OK becomes Failed with the reply's reason.
    Status endSession() override { return status(once({Verb::SessionEnd, {}})); }

    Admission admitAdministrator(std::string_view name, std::string_view password) override {
        Admission admission;
        const Expected<Message> reply =
            link_.ask({Verb::Admin, {std::string(name), std::string(password)}});
        std::optional<AdminCheck> check;
        // Exactly two fields are required: OK and the check's word.
        if (reply && reply->fields.front() == kOk && reply->fields.size() == 2)
            check = adminCheckOf(reply->fields[1]);
        if (!check) {
            admission.check = IoError{IoError::Kind::Failed, trouble(reply)};
            return admission;
        }
        admission.check = *check;
        if (*check == AdminCheck::Accepted) {
            // Later reads and writes through files_ carry these credentials, and admitted_ makes
            // mayChange true.
            files_.setCredentials(std::string(name), std::string(password));
            admitted_ = true;
        }
        return admission;
    }
    Expected<bool> anyAdministrator() override {
        const Expected<Message> reply = link_.ask({Verb::AdminsExist, {}});
        // MISSING means no administrator file, so none is listed; with OK, only the word YES
        // counts as true.
        if (reply && reply->fields.front() == kMissing)
            return false;
        if (reply && reply->fields.front() == kOk && reply->fields.size() == 2)
            return reply->fields[1] == "YES";
        return IoError{IoError::Kind::Failed, trouble(reply)};
    }
    // A process running as root (uid 0) may change files without an administrator login.
    bool mayChange() const override { return admitted_ || ::getuid() == 0; }
    Files& files() override { return files_; }
    // A keeper of its own: the download's conversation runs beside the console's.
    std::unique_ptr<wire::DelegatedDownload> download() override {
        // Gets its own KeeperDownload for this program, separate from link_.
        return std::make_unique<KeeperDownload>(program_);
    }

private:
    // One request in a conversation of its own: the locker keeps no keeper waiting between its
    // requests.
    Expected<Message> once(const Request& request) {
        // The link is closed whatever the reply was.
        Expected<Message> reply = link_.ask(request);
        link_.close();
        return reply;
    }
    static std::string trouble(const Expected<Message>& reply) {
        // The transport's error comes first, then the error the reply carries, then a generic text
        // for a reply in no known form.
        if (!reply)
            return reply.error().message;
        if (std::optional<IoError> error = errorOf(*reply))
            return error->message;
        return "hgkeeper: a reply that is not understood";
    }
    static Status status(const Expected<Message>& reply) {
        if (reply && reply->fields.front() == kOk)
            return success();
        return IoError{IoError::Kind::Failed, trouble(reply)};
    }
    static PasswordChangeOutcome passwordChange(const Expected<Message>& reply) {
        std::optional<PasswordChangeResult> result;
        // Exactly three fields are required: OK, the result word and the text passed on as the
        // outcome's message.
        if (reply && reply->fields.front() == kOk && reply->fields.size() == 3)
            result = passwordResultOf(reply->fields[1]);
        if (!result)
            return {PasswordChangeResult::Failed, trouble(reply)};
        return {*result, reply->fields[2]};
    }

    std::string program_;
    KeeperLink link_;
    KeeperFiles files_;
    bool admitted_ = false;
};

}  // namespace

std::unique_ptr<StoreAccess> embeddedStoreAccess(std::string applicationDirectory, Files& files,
                                                 RegistryHive& registry, DesktopLockdown& lockdown,
                                                 const Clock& clock) {
    return std::make_unique<EmbeddedStore>(std::move(applicationDirectory), files, registry,
                                           lockdown, clock);
}

std::unique_ptr<StoreAccess> keeperStoreAccess(std::string applicationDirectory,
                                               std::string keeperProgram) {
    return std::make_unique<KeeperStore>(std::move(applicationDirectory), std::move(keeperProgram));
}

std::unique_ptr<StoreAccess> openStoreAccess(const std::string& applicationDirectory, Files& files,
                                             RegistryHive& registry, DesktopLockdown& lockdown,
                                             const Clock& clock) {
    // Only the Installed mode goes through hgkeeper, at the path that keeperProgram gives for this
    // directory; every other mode is embedded.
    if (storeModeOf(applicationDirectory) == StoreMode::Installed)
        return keeperStoreAccess(applicationDirectory, keeperProgram(applicationDirectory));
    return embeddedStoreAccess(applicationDirectory, files, registry, lockdown, clock);
}

}  // namespace hg::keeper
