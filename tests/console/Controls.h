// Controls: a window's control by its objectName, and the messages a test's dialogs showed.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <stdexcept>
#include <string>

#include "platform/fake/qt/ScriptedDialogs.h"

namespace hg::testing {

// The control, or a test failure (thrown, so the test stops there) when the window has none.
template <typename T>
T& control(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::runtime_error(window.objectName().toStdString() + " has no " + name);
    return *found;
}

// The texts of the message boxes shown so far.
inline QStringList messageTexts(const fake::ScriptedDialogs& dialogs) {
    QStringList texts;
    for (const fake::MessageBoxCall& call : dialogs.messageBoxes()) texts << call.text;
    return texts;
}

}  // namespace hg::testing
