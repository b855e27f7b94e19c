#include "console/windows/startup.h"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "accountstore/DownloadRows.h"
#include "console/windows/Pictures.h"

namespace hg::console {

startup::startup()
    : Form({.objectName = "startup",
            .caption = "Hallgard Professional",
            .widthTwips = 4815,
            .heightTwips = 2850,
            .border = FormBorder::FixedSingle,
            .helpContext = 10}) {
    auto* Picture1 = makeLabel(*this, "Picture1", {}, 240, 240, 480, 480);
    Picture1->setPixmap(picture("icon", Picture1->size()));
    QLabel* Label1 = makeLabel(*this, "Label1", "Hallgard Pro 2.0", 960, 120, 3735, 615);
    Label1->setFont(timesNewRomanFont(22));
    Label2 = makeLabel(*this, "Label2", "Administration", 960, 780, 3735, 375);
    Label2->setFont(timesNewRomanFont(12));
    lblStatus = makeMessageArea(*this, "lblStatus", "Hallgard Pro", 240, 1500, 4335, 330);
    lblStatus->setAlignment(Qt::AlignCenter);
    Command3d1 = makeButton(*this, "Command3d1", "Continue", 0, 2280, 4815, 570);
    setDefaultButton(Command3d1);
    connect(Command3d1, &QPushButton::clicked, this, &startup::continueClicked);
    tmrCheckStats = new QTimer(this);
    tmrCheckStats->setObjectName("tmrCheckStats");
    tmrCheckStats->setInterval(wire::kConsoleWatchdog);
    connect(tmrCheckStats, &QTimer::timeout, this,
            [this] { emit watchdogTicked(lblStatus->text()); });
}

void startup::onLoad() {
    tmrCheckStats->start();
}

void startup::onUnload() {
    tmrCheckStats->stop();
}

void startup::showNetworkEdition() {
    Label2->setText("Administration - Network Edition");
    // The longer line keeps to its one line: where Times New Roman is missing, a wider face would
    // wrap it below the label's edge.
    QFont font = Label2->font();
    while (font.pointSize() > 6 &&
           QFontMetrics(font).horizontalAdvance(Label2->text()) > Label2->width())
        font.setPointSize(font.pointSize() - 1);
    Label2->setFont(font);
    Command3d1->setEnabled(false);
}

void startup::setStatus(const QString& text) {
    lblStatus->setText(text);
}

void startup::enableContinue() {
    Command3d1->setEnabled(true);
}

void startup::closeEvent(QCloseEvent* event) {
    const bool wasShown = isVisible();
    Form::closeEvent(event);
    if (wasShown)
        emit closed();
}

}  // namespace hg::console
