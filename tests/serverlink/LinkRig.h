// LinkRig: a fake platform whose registry points serverIP at a test server, and the means to
// follow a serverlink object's signals.
#pragma once

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <string>

#include "accountstore/Text.h"
#include "accountstore/mdlRegistry.h"
#include "platform/fake/qt/FakePlatform.h"
#include "serverlink/ServerSettings.h"

namespace hg::testing {

struct LinkRig {
    explicit LinkRig(const wire::ReplyBounds& bounds = {}) { settings.replyBounds = bounds; }

    fake::FakePlatform fake{text::upperCase};
    serverlink::ServerSettings settings;

    void setServerIP(const std::string& address) {
        mdlRegistry::createKey(fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE,
                               serverlink::kSettingsKey);
        mdlRegistry::setKeyValue(fake.registry(), mdlRegistry::HKEY_LOCAL_MACHINE,
                                 serverlink::kSettingsKey, serverlink::kServerIP, address,
                                 mdlRegistry::REG_SZ);
        settings.serverIP = address;
    }
    std::string file(std::string_view path) const { return fake.readFile(path).value_or("(none)"); }
};

// Every status text an object reports, in order.
struct StatusLog : QObject {
    template <class Source>
    explicit StatusLog(Source& source) {
        connect(&source, &Source::statusChanged, this,
                [this](const QString& text) { texts.append(text); });
    }
    QString last() const { return texts.isEmpty() ? QString() : texts.back(); }
    QStringList texts;
};

// Waits (the event loop running) until the condition holds or ten seconds have passed.
template <class Condition>
bool waitFor(Condition condition) {
    for (int i = 0; i < 1000 && !condition(); ++i) QTest::qWait(10);
    return condition();
}

}  // namespace hg::testing
