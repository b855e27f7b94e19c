// hgrelink: changes the data server address (serverIP) of the network edition.
//
//   hgrelink [--appdir DIR]           a small window: the current address, a field for a new one
//   hgrelink [--appdir DIR] ADDRESS   stores ADDRESS and says so
//   hgrelink --help | --version
//
// The console starts it (minimised) after repeated server errors. An empty or malformed address is
// refused with a message and nothing is stored. Without --appdir it works on the registry store
// of its own directory.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <string>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "platform/core/Executable.h"
#include "platform/core/SessionDisplay.h"
#include "serverlink/ServerSettings.h"
#include "tools/ToolCli.h"

namespace {

constexpr hg::cli::ToolInfo kTool{
    "hgrelink",
    "usage: hgrelink [--appdir DIR] [ADDRESS]\n"
    "       hgrelink --help | --version",
    "Changes the data server address (serverIP) of the network edition in the registry store of\n"
    "the application directory (or of --appdir DIR). With ADDRESS it stores it and says so;\n"
    "without, a small window shows the current address and takes a new one. An empty or\n"
    "malformed address is refused and nothing is stored.\n"
    "Exit status: 0 stored, 1 refused or not stored, 2 a usage error."};

using hg::serverlink::kServerIP;
using hg::serverlink::kSettingsKey;

// Stores the address; why it was not stored, or nothing.
std::optional<std::string> store(const std::string& applicationDirectory,
                                 const std::string& address) {
    // The address is checked before the store is opened, so a refused address leaves the registry
    // store untouched and the checker's own words are passed back unchanged.
    if (auto problem = hg::serverlink::serverAddressProblem(address))
        return problem;
    hg::HiveStore hive = hg::mdlRegistry::openStore(applicationDirectory);
    // The settings key is created before the value is set, so that a store that has never held the
    // key still gets the value.
    hg::mdlRegistry::createKey(hive, hg::mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey);
    hg::mdlRegistry::setKeyValue(hive, hg::mdlRegistry::HKEY_LOCAL_MACHINE, kSettingsKey, kServerIP,
                                 address, hg::mdlRegistry::REG_SZ);
    // Registry writes report nothing: read the value back before saying it is stored.
    if (hg::serverlink::readSetting(hive, kServerIP) != address)
        return "The address could not be stored in the registry of " + applicationDirectory + ".";
    // No value means stored; callers show the returned text as a refusal and store nothing more.
    return std::nullopt;
}

// Gives an empty string when no serverIP value is stored; runWindow takes that empty string to
// mean that no address is set.
std::string current(const std::string& applicationDirectory) {
    const hg::HiveStore hive = hg::mdlRegistry::openStore(applicationDirectory);
    return hg::serverlink::readSetting(hive, kServerIP).value_or("");
}

// The registry holds code page 1252 text, so every stored text goes through here to UTF-8 before
// Qt shows it.
QString shown(const std::string& cp1252) {
    return QString::fromStdString(hg::text::cp1252ToUtf8(cp1252));
}

int runWindow(const std::string& applicationDirectory) {
    QWidget window;
    window.setObjectName("hgrelink");
    window.setWindowTitle("Hallgard Pro - Server Address");
    auto* layout = new QVBoxLayout(&window);
    const std::string now = current(applicationDirectory);
    auto* currentLabel =
        new QLabel(now.empty() ? QStringLiteral("No data server address is set.")
                               : QStringLiteral("The data server is now at %1.").arg(shown(now)));
    currentLabel->setObjectName("lblCurrent");
    layout->addWidget(currentLabel);
    layout->addWidget(new QLabel(QStringLiteral("New host name or address:")));
    // The field starts with the current address, so a small correction needs no retyping.
    auto* address = new QLineEdit(shown(now));
    address->setObjectName("txtAddress");
    layout->addWidget(address);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"));
    cancel->setObjectName("cmdCancel");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    QObject::connect(cancel, &QPushButton::clicked, &window, &QWidget::close);
    // The lambda captures window, address and applicationDirectory by reference; this holds only
    // because QApplication::exec below runs inside runWindow while they still live.
    QObject::connect(ok, &QPushButton::clicked, &window, [&] {
        // Surrounding spaces are dropped, then the text is converted to code page 1252; a
        // character that page cannot hold yields no value and the fixed message below, without
        // calling store.
        const auto typed = hg::text::utf8ToCp1252(address->text().trimmed().toStdString());
        const std::optional<std::string> problem =
            typed ? store(applicationDirectory, *typed)
                  : std::optional<std::string>(
                        "The address may hold only letters, digits, "
                        "hyphens, dots and colons.");
        if (problem) {
            // The window stays open after a refusal, so the user can correct the address and press
            // OK again.
            QMessageBox::warning(&window, QStringLiteral("Hallgard Pro"), shown(*problem));
            return;
        }
        QMessageBox::information(&window, QStringLiteral("Hallgard Pro"),
                                 QStringLiteral("The data server address is now %1. Start the "
                                                "console again to use it.")
                                     .arg(shown(*typed)));
        // Closing the only window ends QApplication::exec, and runWindow returns what exec
        // returns.
        window.close();
    });
    window.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> applicationDirectory;
    std::optional<std::string> address;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --appdir takes the next argument only when there is one; a trailing --appdir falls
        // through to the later branches. Given twice, the later directory wins.
        if (arg == "--appdir" && i + 1 < argc) {
            applicationDirectory = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            return hg::cli::printHelp(kTool);
        } else if (arg == "--version") {
            return hg::cli::printVersion(kTool);
        } else if (address) {
            return hg::cli::usageError(kTool, "more than one address given");
        } else if (arg.starts_with("-")) {
            return hg::cli::usageError(kTool, "unknown option " + arg);
        } else {
            address = arg;
        }
    }
    if (!applicationDirectory)
        applicationDirectory = hg::executableDirectory();
    // executableDirectory may give nothing; the tool then stops with 1 rather than guess a store.
    if (!applicationDirectory) {
        std::fputs("hgrelink: cannot tell this program's directory; give --appdir DIR\n", stderr);
        return 1;
    }
    if (address) {
        // The store keeps code page 1252, so the argument is converted before it is checked and
        // stored. Problems are treated as code page 1252 and converted back for stderr.
        const auto converted = hg::text::utf8ToCp1252(*address);
        const std::optional<std::string> problem =
            converted ? store(*applicationDirectory, *converted)
                      : std::optional<std::string>(
                            "The address holds characters that are not "
                            "allowed in a host name.");
        if (problem) {
            std::fprintf(stderr, "hgrelink: %s Nothing was changed.\n",
                         hg::text::cp1252ToUtf8(*problem).c_str());
            return 1;
        }
        // The confirmation prints the argument as typed (UTF-8), not the converted bytes that were
        // stored.
        std::printf("serverIP is now %s\n", address->c_str());
        return 0;
    }
    // The display is checked only on the window path, so storing an address from the command line
    // works without one; a nonzero verdict becomes the exit status.
    if (const hg::DisplayVerdict display =
            hg::checkSessionDisplay("hgrelink", hg::DisplayNeed::Windows);
        display.exitStatus != 0)
        return display.exitStatus;
    // The QApplication must exist before runWindow builds any widget.
    QApplication app(argc, argv);
    return runWindow(*applicationDirectory);
}
