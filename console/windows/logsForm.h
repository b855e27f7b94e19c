// logsForm: the logs window — each of the three logs viewed in the text viewer or cleared. Only the
// locker log's frame, Close and (network edition) the status line are in view; the error and
// administration logs' buttons lie below the window's edge and are reached by the keyboard.
//
// View asks the hub (viewRequested), which shows the log in the text viewer. In the network edition
// the locker log lives on the data server: Update and the locker log's Clear then only ask the hub
// (updateRequested, remoteClearRequested), which runs the exchange and reports through setStatus.
#pragma once

#include "accountstore/AccountStore.h"
#include "platform/qt/Form.h"
#include "platform/qt/Platform.h"

class QLabel;
class QPushButton;

namespace hg::console {

class logsForm : public Form {
    Q_OBJECT
public:
    enum class Edition { StandAlone, Network };
    // The window's outer heights, title bar and borders included, as the edition sets them: the
    // status line lies below the stand-alone window's edge and inside the network edition's.
    static constexpr int kStandAloneHeight = 1650;
    static constexpr int kNetworkHeight = 2100;
    // What the title bar and the two borders of a fixed dialog take of those heights on the desktop
    // the tables were drawn for (a 19-pixel caption and two 3-pixel frames).
    static constexpr int kTitleAndBorders = 375;

    logsForm(Platform& platform, Edition edition);

    // The status line (in view in the network edition only).
    void setStatus(const QString& text);
    // The load step again, as after an error of the network edition: height, Update, centring.
    void loadAgain();

signals:
    void viewRequested(hg::LogFile log);
    void updateRequested();
    void remoteClearRequested();

protected:
    void onLoad() override;
    void onActivate() override;

private:
    void clear(LogFile log);

    Platform& platform_;
    const Edition edition_;
    QPushButton* cmdUpdate;
    QPushButton* close;
    QLabel* lblStatus;
};

}  // namespace hg::console
