// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the end-to-end tests of vireoctl share: a folder of their own per test, emulated serial
// readers (vireo-emu on ptys), HID readers through the preloaded hidapi stand-in, and runs of
// the real binary.

#include "profile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

inline constexpr int processLimitMs = 60000;

struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A profile document around a "settings" object, written with ' for " to stay readable.
inline QByteArray profileText(const QByteArray &settings)
{
    return QByteArray("{'format': 'vireo-reader-profile', 'schema': 1, 'settings': " + settings + "}")
        .replace('\'', '"');
}

inline const QByteArray sampleSettings =
    "{'indicators': {'led': false}, 'gain': 40, 'scanning': {'intervalMs': 250}, 'output': {'formatLine': 'X%UID%'}}";

inline QList<QJsonObject> jsonLines(const QByteArray &text)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            objects.append(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

// Tab-separated result lines by their first field, the serial number.
inline QMap<QString, QStringList> resultLines(const QByteArray &text)
{
    QMap<QString, QStringList> lines;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty()) {
            const QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
            lines.insert(fields.first(), fields);
        }
    }
    return lines;
}

class CtlHarness
{
protected:
    // Called from the test's init() and cleanup().
    bool begin()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid();
    }
    void end()
    {
        for (QProcess *emulator : qAsConst(m_emulators)) {
            emulator->terminate();
            emulator->waitForFinished(processLimitMs);
            delete emulator;
        }
        m_emulators.clear();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QProcess *> m_emulators;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(content);
        return file.fileName();
    }

    // A serial reader on a pty; its port name comes on vireo-emu's first line.
    QString startSerial(const QString &firmware, const QString &serial, const QStringList &extra = {})
    {
        auto *emulator = new QProcess;
        m_emulators.append(emulator);
        emulator->setProgram(QStringLiteral(VIREO_EMU_BINARY));
        emulator->setArguments(QStringList{QStringLiteral("--firmware"), firmware, QStringLiteral("--serial"), serial,
                                           QStringLiteral("--state"), path(QStringLiteral("serial-") + serial)} +
                               extra);
        emulator->start();
        if (!emulator->waitForStarted(processLimitMs))
            return QString();
        while (!emulator->canReadLine()) {
            if (!emulator->waitForReadyRead(processLimitMs))
                return QString();
        }
        return QString::fromLocal8Bit(emulator->readLine()).trimmed();
    }

    QProcessEnvironment environment(const QString &hidReaders) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HIDAPI_EMU_PRELOAD));
        env.insert(QStringLiteral("VIREO_EMU_HID"), hidReaders);
        env.insert(QStringLiteral("VIREO_EMU_STATE"), path(QStringLiteral("hid-state")));
        env.insert(QStringLiteral("VIREO_EMU_HID_LOG"), path(QStringLiteral("hid.log")));
        // The record of readers with uncommitted settings, one per test.
        env.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        return env;
    }

    // Runs vireoctl to its end; `standardOutput`: a file its standard output goes to instead.
    Run ctl(const QStringList &arguments, const QString &hidReaders, const QStringList &extraEnv = {},
            const QString &standardOutput = QString())
    {
        QProcess process;
        return ctlIn(process, arguments, hidReaders, extraEnv, standardOutput);
    }

    // The same in a process of the test's own making (one that closes a descriptor, say).
    Run ctlIn(QProcess &process, const QStringList &arguments, const QString &hidReaders,
              const QStringList &extraEnv = {}, const QString &standardOutput = QString())
    {
        QProcessEnvironment env = environment(hidReaders);
        for (const QString &assignment : extraEnv)
            env.insert(assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        if (!standardOutput.isEmpty())
            process.setStandardOutputFile(standardOutput);
        process.start(QStringLiteral(VIREOCTL_BINARY), arguments);
        return collect(process);
    }

    // The same with `input` on its standard input.
    Run ctlWithInput(const QStringList &arguments, const QString &hidReaders, const QByteArray &input)
    {
        QProcess process;
        process.setProcessEnvironment(environment(hidReaders));
        process.start(QStringLiteral(VIREOCTL_BINARY), arguments);
        if (!process.waitForStarted(processLimitMs))
            return Run();
        process.write(input);
        process.closeWriteChannel();
        return collect(process);
    }

    // What a started vireoctl ended with; code -1 when it did not end by itself in time.
    static Run collect(QProcess &process)
    {
        Run run;
        if (!process.waitForFinished(processLimitMs) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.code = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    // Starts vireoctl with its traffic log on and returns once the log shows `frame` sent, with
    // what the log held by then in `log`; false if it ended or went quiet first.
    bool startUntilSent(QProcess &process, const QStringList &arguments, const QString &hidReaders,
                        const QByteArray &frame, QByteArray *log)
    {
        process.setProcessEnvironment(environment(hidReaders));
        process.start(QStringLiteral(VIREOCTL_BINARY), arguments + QStringList{QStringLiteral("-vv")});
        if (!process.waitForStarted(processLimitMs))
            return false;
        // waitForReadyRead() waits on the read channel: the log comes on standard error.
        process.setReadChannel(QProcess::StandardError);
        while (!log->contains(frame)) {
            if (!process.waitForReadyRead(processLimitMs))
                return false;
            *log += process.readAllStandardError();
        }
        return true;
    }

    // What `vireoctl read` reports of one reader.
    ReaderConfig readConfig(const QString &device, const QString &hidReaders, const QStringList &ports)
    {
        QStringList arguments{QStringLiteral("read"), QStringLiteral("--device"), device};
        for (const QString &port : ports)
            arguments << QStringLiteral("--port") << port;
        const Run run = ctl(arguments, hidReaders);
        Profile profile;
        ProfileError error;
        if (run.code != 0 || !parseProfile(run.out, &profile, &error))
            qWarning() << "read of" << device << "failed:" << run.code << run.err << error.text();
        return profile.settings;
    }

    // The reports written to one HID reader, as hex, in order.
    QStringList hidLog(const QString &serial) const
    {
        QFile file(path(QStringLiteral("hid.log")));
        QStringList reports;
        if (!file.open(QIODevice::ReadOnly))
            return reports;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith(serial.toUtf8() + ' '))
                reports.append(QString::fromLatin1(line.mid(serial.size() + 1)));
        }
        return reports;
    }
};
