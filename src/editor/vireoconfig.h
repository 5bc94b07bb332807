// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "nodelock.h"
#include "readersession.h"

#include <QByteArray>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVersionNumber>

class CdcAtSession;
class KeyboardCapture;
class AnnouncementLabel;
class QLabel;
enum class Setting : quint32;
struct hid_device_;
typedef struct hid_device_ hid_device;
class HidSession;

namespace Ui {
class VireoConfig;
}

// The one window: owns the form and the link to the reader with its sessions (the
// protocols themselves live in src/core, and the firmware version with them). Its definition
// is split by concern: window (vireoconfig.cpp), connection and the adapters that
// show each session's signals (src/link), the form binding and the firmware's
// effect on the form (src/editor), about box (src/app).
class VireoConfig : public QMainWindow
{
    Q_OBJECT

public:
    // Values of `transport`.
    enum Transport { NoLink = -1, Hid = 0, CdcAt = 1 };
    // Phases of the CDC-AT conversation (`phase()`), as CdcAtSession::Phase numbers them.
    enum AtPhase { Idle = 0, Identify = 1, Query = 2, Write = 3, VerifyHf = 4 };

    explicit VireoConfig(QWidget *parent = nullptr);
    ~VireoConfig() override;

    // Discovery and connection (src/link: listdevices.cpp, connection.cpp)
    QStringList listDevices();
    bool connectDevice(const QString &displayName);
    // The HID node another program held locked when connectDevice last failed for it; empty
    // when that was not why.
    const QString &busyDeviceNode() const { return busyNode; }

    // CDC-AT protocol: forwarders to the session (cdcat.cpp)
    void uart_send(const QString &command);
    // The line splitter: bytes as they come from the port, in chunks of any size.
    void uart_receive(const QByteArray &bytes);
    void uart_processLine(const QByteArray &line);
    void readFinished();

    // HID protocol: forwarders to the session (src/core/hidsession.h)
    bool hidSend(quint8 command, const QByteArray &data);
    bool hidSendValue(quint8 command, quint8 value);
    void hidParse(quint8 command, quint32 status, const quint8 *data);

    // Firmware version and the form state that follows from it (deviceinfo.cpp). The version
    // belongs to the session of the link in use; setFirmware() tells it one before the reader does.
    void setFirmware(const QVersionNumber &version, const QString &text);
    void updateDeviceInfo();
    void settleFrontEnds();

    // Read-only views of the run-time state, for diagnostics and tests
    int linkTransport() const { return transport; }
    hid_device *hidHandle() const;
    int pollTimer() const { return pollTimerId; }
    const QVersionNumber &firmware() const;
    const QString &firmwareText() const;
    // The connected reader's serial number as far as it is known: the HID listing's, or what a
    // serial reader said of itself; empty when neither.
    QString readerSerial() const;
    bool usesLegacyFormat() const;
    int phase() const;
    bool writing() const;
    const QStringList &pendingCommands() const;
    int pendingBytes() const;
    int pollsLeft() const;
    const QSerialPort &serialPort() const { return uart; }
    const QTimer &replyTimeout() const;
    // The group or widget that holds a setting in the form.
    QWidget *settingHolder(Setting setting) const;
    // Whether the window wants the HID reader's cards now: connected over HID, and this application
    // has the focus (whichever of its windows, dialogs included).
    bool cardCaptureWanted() const;

protected:
    // One HID poll step of the session per timer event.
    void timerEvent(QTimerEvent *event) override;
    // Activation takes a HID reader's keyboard for the window or gives it back (hidscan.cpp).
    void changeEvent(QEvent *event) override;

    // Slots, in the order the meta-object keeps: Upgrade, Read and Write (vireoconfig.cpp), the
    // serial port's (cdcat.cpp, connection.cpp), languages and about (src/app)
private slots:
    void on_actionUpgrade_triggered();
    void uart_readyRead();
    void uart_error(QSerialPort::SerialPortError error);
    void uart_nack();
    void on_actionRead_triggered();
    void on_actionWrite_triggered();
    void on_actionEnglish_triggered();
    void on_actionRussian_triggered();
    void about();

private:
    // Transport halves of Read, Write and Upgrade (cdcat.cpp, hidreport.cpp)
    void uart_startRead();
    void uart_startWrite();
    void uart_upgrade();
    void hidStartRead();
    void hidStartWrite();
    void hidUpgrade();

    // The CDC-AT session's signals shown in the form, status bar, tool bar and boxes, and the
    // outcomes and failures both sessions share (cdcat.cpp)
    void startCdcSession();
    void cdcVersionReceived();
    void cdcIdentified();
    void cdcSettingAvailable(Setting setting, bool available);
    void cdcSettingReceived(Setting setting);
    void writeFinished();
    void showScannedCard(const QString &card);
    void linkFailed(LinkFailure failure);
    void failLink(const QString &text);

    // A HID reader's cards in the status bar while the window is active (hidscan.cpp)
    void followActivation();

    // The window's side of the HID session (hidreport.cpp)
    void hidCreateSession();
    void hidApplyVersion();
    void hidRejectKeys();

    // Private helpers of the connection (connection.cpp)
    void dropLink();

    // Private helpers of the window itself (vireoconfig.cpp)
    bool hasActiveLink() const;
    // The session of the link in use; the HID one before any link.
    ReaderSession *activeSession() const;
    // An exchange starting or the link closing takes the tool bar away (deviceinfo.cpp).
    void followSessionState(ReaderSession::State state);
    // A read or write runs on the link in use: Read, Write and Upgrade wait for its end.
    bool exchangeRunning() const;

    // Form
    Ui::VireoConfig *ui;
    // Link
    QSerialPort uart;
    int transport = NoLink;
    // HID link state: the window's 50 ms poll timer and the session that owns the reader
    int pollTimerId = -1;
    HidSession *hidSession = nullptr;
    // Held while connected to a HID reader, as vireoctl holds it: two programs on one reader
    // would take each other's answers.
    NodeLock hidLock;
    QString busyNode;
    // The serial number of the display name connected to ("S/N": none).
    QString connectedSerial;
    // The hidraw node connected to, and its keyboard while the window holds it.
    QString hidNode;
    KeyboardCapture *hidKeyboard = nullptr;
    // The last result or card, kept and spoken; and the note that cards are not being captured.
    AnnouncementLabel *lastResult = nullptr;
    QLabel *notCapturing = nullptr;
    bool announcingCard = false;
    // As the application state last changed: whether one of this application's windows has the focus.
    bool applicationActive = false;
    // CDC-AT link state: the session on `uart`, made at the first serial connection and
    // deleted before `uart`; until then the reply time-out is an idle one of the same kind.
    CdcAtSession *cdcSession = nullptr;
    QTimer idleReplyTimer;
    int writeInProgress = 0;
};
