#include "console/logic/AdministratorLogin.h"

#include "accountstore/AccountStore.h"

namespace hg::console {

Expected<std::vector<std::string>> loadAdministratorList(
    Files& files, const std::function<void()>& reportMissing) {
    Expected<std::vector<std::string>> names = readNonEmptyLines(files, DataFile::Administrators);
    if (!names && names.error().kind == IoError::Kind::NotFound) {
        reportMissing();
        // Created only where nothing is: a file that appeared meanwhile is kept as it is.
        const std::string_view path = dataFilePath(DataFile::Administrators);
        if (!files.exists(path)) {
            const Status created = files.writeAll(path, {}, true);
            if (!created)
                return created.error();
        }
        names = readNonEmptyLines(files, DataFile::Administrators);
    }
    return names;
}

Expected<AdministratorList> loadAdministrators(keeper::StoreAccess& store,
                                               const std::function<void()>& reportMissing) {
    AdministratorList list;
    if (store.throughKeeper()) {
        const Expected<bool> any = store.anyAdministrator();
        if (!any)
            return any.error();
        list.any = *any;
        return list;
    }
    Expected<std::vector<std::string>> names = loadAdministratorList(store.files(), reportMissing);
    if (!names)
        return names.error();
    list.names = std::move(*names);
    list.any = !list.names.empty();
    return list;
}

}  // namespace hg::console
