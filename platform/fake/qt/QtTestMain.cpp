// The main of GoogleTest programs that need a QApplication (widgets, sockets, timers).
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The offscreen platform warns on every raise(); windows raise themselves on purpose.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (message == "This plugin does not support raise()")
                return;
            previous(type, context, message);
        });
    return RUN_ALL_TESTS();
}
