#include "console/FileMessages.h"

#include "platform/qt/UiText.h"

namespace hg::console {

namespace {

QString named(const Files& files, std::string_view relativePath, const char* what,
              const IoError& error) {
    return QStringLiteral("The file %1 %2.\n\n%3")
        .arg(shown(files.resolve(relativePath)), QString::fromLatin1(what), shown(error.message));
}

}  // namespace

QString unreadableFileMessage(const Files& files, std::string_view relativePath,
                              const IoError& error) {
    return named(files, relativePath, "could not be read", error);
}

QString unchangedFileMessage(const Files& files, std::string_view relativePath,
                             const IoError& error) {
    return named(files, relativePath, "could not be changed; it is as it was before", error);
}

QString unwritableLogMessage(const Files& files, std::string_view relativePath,
                             const IoError& error) {
    return named(files, relativePath, "could not be written", error);
}

}  // namespace hg::console
