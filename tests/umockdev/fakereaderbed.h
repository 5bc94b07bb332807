#pragma once

#include <QString>

#include <atomic>

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;

// Fake sysfs and /dev trees of Vireo readers, built with umockdev, so that the real hidapi hidraw
// library and the real QSerialPortInfo/QSerialPort find and open them. Each device node is backed
// by a pseudo-terminal; its master (hidMaster(), cdcMaster()) is where an emulated reader answers.
// Only works in a process that runs under umockdev-wrapper (the preload library redirects /sys
// and /dev into the bed). Freeing the bed removes its directory from $TMPDIR.
class FakeReaderBed
{
public:
    FakeReaderBed();
    ~FakeReaderBed();
    FakeReaderBed(const FakeReaderBed &) = delete;
    FakeReaderBed &operator=(const FakeReaderBed &) = delete;

    static bool inMockEnvironment();

    // A USB HID reader with one hidraw node, /dev/hidraw<index>.
    bool addHidReader(const QString &serial, int index);
    // A USB CDC reader with the serial port ttyACM<index>.
    bool addCdcReader(const QString &serial, int index);

    int hidMaster() const { return m_hidMaster; }
    int cdcMaster() const { return m_cdcMaster; }
    QString hidNode() const { return m_hidNode; }
    QString cdcPortName() const { return m_cdcPort; }
    QString errorString() const { return m_error; }

private:
    bool addRecords(const QByteArray &records);
    bool attachIoctl(const QString &node, _UMockdevIoctlBase *handler);

    _UMockdevTestbed *m_bed = nullptr;
    _UMockdevIoctlBase *m_hidIoctl = nullptr;
    _UMockdevIoctlBase *m_cdcIoctl = nullptr;
    int m_hidMaster = -1;
    int m_cdcMaster = -1;
    // The CDC port's modem lines, set and read from umockdev's worker thread.
    std::atomic<int> m_modemLines{0};
    QString m_hidNode;
    QString m_cdcPort;
    QString m_error;
};
