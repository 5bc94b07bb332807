#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVersionNumber>

struct hid_device_;
typedef struct hid_device_ hid_device;
class HidSession;

namespace Ui {
class VireoConfig;
}

// The one window: owns the form, the link to the reader, the state of both
// wire protocols and the firmware version. Its definition is split by concern:
// window (vireoconfig.cpp), discovery, connection, CDC-AT and HID protocols
// (src/link), firmware capabilities (capabilities.cpp), about box (src/app).
class VireoConfig : public QMainWindow
{
    Q_OBJECT

public:
    // Values of `transport`.
    enum Transport { NoLink = -1, Hid = 0, CdcAt = 1 };
    // Phases of the CDC-AT conversation (`atPhase`).
    enum AtPhase { Idle = 0, Identify = 1, Query = 2, Write = 3, VerifyHf = 4 };

    explicit VireoConfig(QWidget *parent = nullptr);
    ~VireoConfig() override;

    // Discovery and connection
    QStringList listDevices();
    bool connectDevice(const QString &displayName);

    // CDC-AT protocol
    void uart_send(const QString &command);
    // The line splitter: bytes as they come from the port, in chunks of any size.
    void uart_receive(const QByteArray &bytes);
    void uart_processLine(const QByteArray &line);
    void readFinished();

    // HID protocol: forwarders to the session (src/core/hidsession.h)
    bool hidSend(quint8 command, const QByteArray &data);
    bool hidSendValue(quint8 command, quint8 value);
    void hidParse(quint8 command, quint32 status, const quint8 *data);

    // Firmware version and the form state that follows from it
    void setFirmware(const QVersionNumber &version, const QString &text);
    void updateDeviceInfo();
    void settleFrontEnds();

    // Read-only views of the run-time state, for diagnostics and tests
    int linkTransport() const { return transport; }
    hid_device *hidHandle() const;
    int pollTimer() const { return pollTimerId; }
    const QVersionNumber &firmware() const { return firmwareVersion; }
    const QString &firmwareText() const { return versionText; }
    bool usesLegacyFormat() const { return legacyFormat; }
    int phase() const { return atPhase; }
    bool writing() const { return writeInProgress != 0; }
    const QStringList &pendingCommands() const { return commandQueue; }
    int pendingBytes() const { return rxBuffer.size(); }
    int pollsLeft() const;
    const QSerialPort &serialPort() const { return uart; }
    const QTimer &replyTimeout() const { return replyTimer; }

protected:
    // One HID poll step of the session per timer event.
    void timerEvent(QTimerEvent *event) override;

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

    // Private helpers of the CDC-AT protocol (cdcat.cpp)
    void acknowledged();
    void identifyLine(const QByteArray &line);
    void queryAnswer(const QByteArray &line);
    void verifyHfLine(const QByteArray &line);
    void writeFinished();
    void showScannedCard(const QByteArray &line);
    void failLink(const QString &text);
    void dropOverlongLine();
    // Set while the rest of an overlong line is still to be skipped.
    bool rxDroppingLine = false;

    // The window's side of the HID session (hidreport.cpp)
    void hidCreateSession();
    void hidApplyVersion();
    void hidRejectKeys();

    // Private helpers of discovery and connection (discovery.cpp, connection.cpp)
    void dropLink();

    // Private helpers of the window itself (vireoconfig.cpp, capabilities.cpp)
    bool hasActiveLink() const;

    // Form
    Ui::VireoConfig *ui;
    // Link
    QSerialPort uart;
    int transport = NoLink;
    // Firmware
    QString versionText;
    QVersionNumber firmwareVersion;
    // HID link state: the window's 50 ms poll timer and the session that owns the reader
    int pollTimerId = -1;
    HidSession *hidSession = nullptr;
    // CDC-AT link state
    QTimer replyTimer;
    QByteArray rxBuffer;
    QStringList commandQueue;
    int writeInProgress = 0;
    int atPhase = Idle;
    bool legacyFormat = false;
    int hfRetryCount = 0;
};
