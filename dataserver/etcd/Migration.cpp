/*
 * Copies a site's data set between a directory store and an etcd layout, in either direction,
 * working index by index over servedFiles(); the loaded file lists and both DataSetCopy values are
 * indexed in that order. The import gathers each file and its previous version from the directory
 * and hands both copies to importDataSet in one call. The export reads the whole prefix once and
 * writes each file back through the store's save. Both stop before changing anything when the
 * directory store reports a load problem, and both return a sentence for the user.
 */
#include "dataserver/etcd/Migration.h"

#include "accountstore/SafeRewrite.h"
#include "dataserver/etcd/EtcdFiles.h"

namespace hg::dataserver::etcd {
namespace {

// Every error this file returns is of kind Failed, whatever the kind of the error it came from.
IoError failed(std::string message) {
    return IoError{IoError::Kind::Failed, std::move(message)};
}

}  // namespace

Expected<std::string> importDirectory(Client& client, const Layout& layout, Files& directory,
                                      DirectoryStore& store, bool force) {
    Store::Loaded loaded = store.load();
    if (!loaded.problems.empty()) {
        std::string all;
        // All problems are joined with "; ", e.g. problems a and b give "a; b; nothing imported".
        for (const std::string& p : loaded.problems) all += (all.empty() ? "" : "; ") + p;
        return failed(all + "; nothing imported");
    }
    DataSetCopy current{std::move(loaded.files), 0};
    DataSetCopy previous;
    std::size_t files = 0;
    std::size_t previousVersions = 0;
    for (std::size_t i = 0; i < servedFiles().size(); ++i) {
        // A missing previous version is normal and is recorded as nullopt; any other read error
        // stops the import before etcd is written.
        Expected<std::string> old = directory.readAll(previousPathOf(servedFiles()[i].path));
        if (!old && old.error().kind != IoError::Kind::NotFound)
            return failed(old.error().message + "; nothing imported");
        previous.files.push_back(old ? std::optional<std::string>(std::move(*old)) : std::nullopt);
        // This relies on loaded.files being indexed like servedFiles(); has_value() adds 0 or 1 to
        // the count.
        files += current.files[i].has_value();
        previousVersions += previous.files.back().has_value();
    }
    // The revision that importDataSet returns is only reported back to the user.
    Result<std::int64_t> imported = importDataSet(client, layout, current, previous, force);
    if (!imported)
        return failed(imported.error().message);
    return std::to_string(files) + " files and " + std::to_string(previousVersions) +
           " previous versions imported under " + layout.prefix() + " (revision " +
           std::to_string(*imported) + ")";
}

Expected<std::string> exportDirectory(Client& client, const Layout& layout, Files& directory,
                                      DirectoryStore& store, bool force) {
    Store::Loaded there = store.load();
    // Only the first load problem is reported here, unlike the import's joined list.
    if (!there.problems.empty())
        return failed(there.problems.front() + "; nothing exported");
    if (!force) {
        for (std::size_t i = 0; i < servedFiles().size(); ++i) {
            // Without force, a single existing data file refuses the whole export before etcd is
            // read.
            if (there.files[i])
                return failed(directory.resolve(servedFiles()[i].path) +
                              " exists (--force replaces the data files, keeping each as .old)");
        }
    }
    // readEverything sets revision, and both copies below are built from that one read at that
    // revision.
    std::int64_t revision = 0;
    Result<Mirror> everything = readEverything(client, layout, revision);
    if (!everything)
        return failed(everything.error().message);
    const DataSetCopy copy = copyOf(*everything, layout, revision);
    const DataSetCopy previous = previousCopyOf(*everything, layout, revision);
    std::size_t files = 0;
    for (std::size_t i = 0; i < servedFiles().size(); ++i) {
        // A file absent under the prefix is skipped: the directory's file stays as it is and is
        // not counted.
        if (!copy.files[i])
            continue;
        // The previous version first, so that the current one's replace keeps it as X.old.
        std::string current = there.files[i].value_or("");
        // current starts as the file's bytes on disk, or empty when the file is absent. After the
        // first save it takes the previous version, so the second save is given what the file
        // holds at that point.
        if (previous.files[i]) {
            if (Status saved = store.save(servedFiles()[i], current, *previous.files[i]); !saved)
                return failed(saved.error().message);
            current = *previous.files[i];
        }
        if (Status saved = store.save(servedFiles()[i], current, *copy.files[i]); !saved)
            return failed(saved.error().message);
        ++files;
    }
    return std::to_string(files) + " files of " + layout.prefix() + " (revision " +
           std::to_string(revision) + ") exported";
}

}  // namespace hg::dataserver::etcd
