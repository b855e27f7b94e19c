// startup: the console's first window, "Hallgard Professional" with its Continue button. The hub
// runs the start-up checks behind it; the window reports Continue and its closing.
#pragma once

#include "platform/qt/Form.h"

class QLabel;
class QPushButton;

namespace hg::console {

class startup : public Form {
    Q_OBJECT
public:
    startup();

    // The network edition's face: its caption line, Continue disabled until its download is done.
    void showNetworkEdition();
    void setStatus(const QString& text);

signals:
    void continueClicked();
    // Closed with its close box while shown.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* Label2;
    QLabel* lblStatus;
    QPushButton* Command3d1;
};

}  // namespace hg::console
