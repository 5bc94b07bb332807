// SPDX-License-Identifier: GPL-3.0-or-later
// One reader from open to result: the read that a write starts with (absent profile fields
// keep the reader's values, and a write chain sends every setting the firmware has), the plan,
// the write of a fixed configuration, and the read-back that proves it.

#include "readerjob.h"

#include "cdcatsession.h"
#include "ctllog.h"
#include "interrupt.h"
#include "nodeaccess.h"
#include "readeropen.h"
#include "readertext.h"
#include "settingtable.h"
#include "uncommittedrecord.h"

#include <QFile>
#include <QSerialPort>

namespace {

// Lists the set flags in the order of the settings table, whatever order they were set in. With a
// reason, an entry reads "<name> (the link lacks it)"; with an empty one it is the bare name.
QStringList names(Settings settings, const QString &why)
{
    QStringList list;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (settings.testFlag(*s))
            list.append(why.isEmpty() ? settingName(*s) : QStringLiteral("%1 (%2)").arg(settingName(*s), why));
    }
    return list;
}

} // namespace

ReaderJob::ReaderJob(const ReaderEntry &entry, Mode mode, const ReaderConfig &profile, const JobOptions &options,
                     QObject *parent)
    : QObject(parent), m_mode(mode), m_profile(profile), m_options(options)
{
    m_result.entry = entry;
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(m_options.timeoutMs);
    // One limit for the whole job, not restarted by progress. 30000 ms is reported as "30 s", 2500
    // ms as "2.5 s".
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        finish(JobStatus::Failed, QStringLiteral("time-out after %1 s").arg(m_options.timeoutMs / 1000.0));
    });
}

ReaderJob::~ReaderJob()
{
    // The sessions go before the port they talk over.
    delete m_hid;
    // At most one of the two sessions exists, and deleting the null one does nothing. m_port is a
    // child object, so the QObject destructor removes it after this body has run.
    delete m_cdc;
}

ReaderSession *ReaderJob::session() const
{
    // Null until open() has created a session, which finish() has to check for. The cast gives
    // both branches a common pointer type.
    return m_hid ? static_cast<ReaderSession *>(m_hid) : m_cdc;
}

void ReaderJob::start()
{
    m_clock.start();
    m_watchdog.start();
    if (refusedForSerial())
        return;
    openWhenClaimed();
}

void ReaderJob::openWhenClaimed()
{
    // A reader known by its serial number is claimed before it is even opened, so that the job
    // that waited reads what the other one wrote. The watchdog ends a wait that never ends.
    if (m_mode == Mode::Write && m_options.record && !m_result.entry.serial.isEmpty() && !m_claim.held()) {
        QString error;
        switch (m_claim.take(m_options.record->path(), recordKey(), &error)) {
        case ReaderClaim::Outcome::Taken:
            break;
        case ReaderClaim::Outcome::Busy:
            qCDebug(vireoCtl).noquote() << displayName(m_result.entry) << "another job writes it; waiting";
            retryOpenSoon();
            return;
        case ReaderClaim::Outcome::Failed:
            finish(JobStatus::Failed, error);
            return;
        }
    }
    if (!open())
        return;
    connectSession();
    if (m_mode == Mode::Upgrade) {
        session()->upgrade();
        finish(JobStatus::Ok, QStringLiteral("in upgrade mode: it leaves the link until it is flashed"));
        return;
    }
    session()->read();
}

bool ReaderJob::open()
{
    return m_result.entry.link == Link::Hid ? openHid() : openCdc();
}

bool ReaderJob::openHid()
{
    const QString &node = m_result.entry.node;
    m_hid = new HidSession(m_options.hidPolicy);
    QString lockNote;
    switch (ReaderOpen::openHid(*m_hid, m_lock, node, &lockNote)) {
    case ReaderOpen::HidOutcome::Opened:
        // Advisory only: a node we cannot lock is still a reader we can talk to.
        if (lockNote.isEmpty())
            qCDebug(vireoCtl).noquote() << node << "locked";
        else
            qCDebug(vireoCtl).noquote() << node << "not locked (" + lockNote + "), going on without the lock";
        return true;
    case ReaderOpen::HidOutcome::Busy:
        finish(JobStatus::Failed, QStringLiteral("in use by another program (%1)").arg(lockNote));
        return false;
    case ReaderOpen::HidOutcome::Unopened:
        break;
    }
    const QString hint = permissionHint(node);
    finish(JobStatus::Failed, hint.isEmpty() ? QStringLiteral("cannot be opened") : hint);
    return false;
}

bool ReaderJob::openCdc()
{
    delete m_port;
    m_port = new QSerialPort(this);
    QString failure;
    bool held = false;
    m_cdc = openSerialSession(*m_port, m_result.entry.node, m_options.serialReplyTimeoutMs, &failure, &held);
    if (m_cdc)
        return true;
    // Another vireoctl may have the port for a moment: to learn which reader it is (the
    // identification waits for it as long as the job may take, so that runs started together
    // all find their reader), or to write it, after which it is free.
    if (held) {
        if (!m_portHeld.isValid())
            m_portHeld.start();
        const int patienceMs = m_mode == Mode::Identify ? m_options.timeoutMs : 2 * m_options.serialReplyTimeoutMs;
        if (!m_portHeld.hasExpired(patienceMs)) {
            qCDebug(vireoCtl).noquote() << m_result.entry.node << "in use by another program; waiting";
            retryOpenSoon();
            return false;
        }
    }
    finish(JobStatus::Failed, failure);
    return false;
}

void ReaderJob::retryOpenSoon()
{
    constexpr int retryMs = 50;
    QTimer::singleShot(retryMs, this, [this] {
        if (!m_finished)
            openWhenClaimed();
    });
}

void ReaderJob::connectSession()
{
    ReaderSession *s = session();
    connect(s, &ReaderSession::stateChanged, this, [this](ReaderSession::State state) {
        if (state == ReaderSession::State::Reading || state == ReaderSession::State::Writing)
            m_exchange = state;
    });
    connect(s, &ReaderSession::versionReceived, this, [this] {
        if (m_mode == Mode::Identify && m_hid)
            finish(JobStatus::Ok);
    });
    connect(s, &ReaderSession::identified, this, [this] {
        // A serial reader tells its serial number here: one no reader has ends the job.
        takeIdentity();
        if (refusedForSerial())
            return;
        if (m_mode == Mode::Identify)
            finish(JobStatus::Ok);
    });
    connect(s, &ReaderSession::readFinished, this, &ReaderJob::readDone);
    connect(s, &ReaderSession::writeFinished, this, [this] {
        m_committed = true;
        session()->read();
    });
    connect(s, &ReaderSession::writeFailed, this, [this](quint32 status) {
        finish(JobStatus::Failed, QStringLiteral("the reader refused a setting or the commit (status %1); "
                                                 "nothing committed")
                                      .arg(status));
    });
    connect(s, &ReaderSession::keyRefused, this,
            [this] { finish(JobStatus::Failed, QStringLiteral("the reader refused a key; nothing committed")); });
    connect(s, &ReaderSession::answerRejected, this, [this](Setting setting) {
        finish(JobStatus::Failed,
               QStringLiteral("the reader's answer for %1 makes no sense").arg(settingName(setting)));
    });
    connect(s, &ReaderSession::failed, this, &ReaderJob::linkFailed);
}

bool ReaderJob::refusedForSerial()
{
    const QString problem = ReaderText::serialProblem(m_result.entry.serial);
    if (problem.isEmpty())
        return false;
    // Shown no longer than a serial may be: the reason says how long it was.
    m_result.entry.serial = m_result.entry.serial.left(ReaderText::maxSerialLength) + QStringLiteral("...");
    finish(JobStatus::Refused, problem);
    return true;
}

void ReaderJob::takeIdentity()
{
    m_result.firmware = session()->firmware();
    m_result.firmwareText = session()->versionText();
    // A serial number found at discovery takes precedence; the session's own only fills a gap.
    if (m_cdc && m_result.entry.serial.isEmpty())
        m_result.entry.serial = m_cdc->serialNumber();
}

void ReaderJob::readDone()
{
    if (m_committed) {
        compareReadBack();
        return;
    }
    takeIdentity();
    m_result.config = session()->reported();
    if (m_mode == Mode::Write || m_mode == Mode::Check)
        planWrite();
    else
        finish(JobStatus::Ok);
}

// The interface the reader is on now: the one it is reached by.
HostInterface ReaderJob::currentInterface() const
{
    return m_result.entry.link == Link::Hid ? HostInterface::Hid : HostInterface::Cdc;
}

void ReaderJob::planWrite()
{
    ProfilePlan plan = planProfile(m_profile, m_result.firmware, m_result.entry.link);
    m_result.skipped = names(plan.firmwareLacks, QStringLiteral("the firmware lacks it")) +
                       names(plan.linkLacks, QStringLiteral("the link lacks it"));
    // Another interface re-enumerates the reader on the other link, where this job cannot
    // follow it; it is left out, as a skip.
    if (plan.written.testFlag(Setting::HostInterface) && plan.values.hostInterface != currentInterface()) {
        plan.written &= ~Settings(Setting::HostInterface);
        plan.writeOnly &= ~Settings(Setting::HostInterface);
        plan.values.present &= ~Settings(Setting::HostInterface);
        m_result.skipped.append(QStringLiteral("HostInterface (would move the reader to the other link)"));
    }
    m_result.written = plan.written;
    if (plan.isRefused()) {
        QStringList reasons;
        for (const Refusal &refusal : qAsConst(plan.refused))
            reasons.append(refusal.message());
        finish(JobStatus::Refused, reasons.join(QStringLiteral("; ")));
        return;
    }
    if (m_options.strict && !m_result.skipped.isEmpty()) {
        finish(JobStatus::Refused, QStringLiteral("--strict: the reader would skip settings"));
        return;
    }
    m_desired = plan.apply(m_result.config);
    // The HID link never reports the interface: without this the chain would send the default.
    if (!m_desired.has(Setting::HostInterface)) {
        m_desired.hostInterface = currentInterface();
        if (m_result.entry.link == Link::CdcAt && !m_result.config.has(Setting::HostInterface))
            qCDebug(vireoCtl).noquote() << m_result.entry.node << "reported no interface; keeping CDC";
    }
    m_verifiable = plan.verifiable();
    noteChanges(plan);
    if (m_options.record) {
        QString error;
        if (!m_options.record->load(&error)) {
            finish(JobStatus::Failed, QStringLiteral("cannot read %1: %2").arg(m_options.record->path(), error));
            return;
        }
        m_result.mayBeUncommitted = m_options.record->contains(recordKey());
    }
    const bool differs = !m_result.changes.isEmpty() || m_result.mayBeUncommitted;
    if (m_mode == Mode::Check || m_options.dryRun) {
        QStringList notes;
        if (m_options.dryRun)
            notes.append(QStringLiteral("dry run"));
        if (m_result.mayBeUncommitted)
            notes.append(QStringLiteral("may hold uncommitted settings"));
        finish(differs ? JobStatus::Differs : JobStatus::Unchanged, notes.join(QStringLiteral("; ")));
        return;
    }
    if (!differs && !m_options.force) {
        finish(JobStatus::Unchanged);
        return;
    }
    // Noted before the first set command goes out: from then on the reader may hold settings
    // that a power cycle would undo, until a verified commit.
    if (!noteUncommitted(true))
        return;
    // A fixed configuration: the plan was made from one read and nothing edits it meanwhile.
    const ReaderConfig desired = m_desired;
    session()->write([desired] { return desired; });
}

void ReaderJob::compareReadBack()
{
    m_result.config = session()->reported();
    const Settings differing = m_desired.differing(m_result.config, m_verifiable);
    m_result.differs = names(differing, QString());
    if (differing) {
        finish(JobStatus::Failed, QStringLiteral("read-back differs"));
        return;
    }
    if (noteUncommitted(false))
        finish(JobStatus::Changed);
}

void ReaderJob::noteChanges(const ProfilePlan &plan)
{
    // The link the job speaks over is the interface the reader is on, read or not.
    ReaderConfig reader = m_result.config;
    if (!reader.has(Setting::HostInterface) &&
        carries(Setting::HostInterface, m_result.firmware, m_result.entry.link)) {
        reader.hostInterface = currentInterface();
        reader.mark(Setting::HostInterface);
    }
    const Settings changed = plan.values.differing(reader, plan.written);
    m_result.changes.clear();
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (changed.testFlag(*s))
            m_result.changes.append({*s, settingValue(reader, *s), settingValue(plan.values, *s)});
    }
}

QString ReaderJob::recordKey() const
{
    if (!m_result.entry.serial.isEmpty())
        return m_result.entry.serial;
    return linkName(m_result.entry.link) + QLatin1Char(':') + m_result.entry.node;
}

bool ReaderJob::noteUncommitted(bool noted)
{
    if (!m_options.record)
        return true;
    QString error;
    // Within what is left of the job's time.
    const int waitMs = qMax(0, m_watchdog.remainingTime());
    const bool done = noted ? m_options.record->note(recordKey(), waitMs, &error)
                            : m_options.record->drop(recordKey(), waitMs, &error);
    if (done)
        return true;
    if (InterruptWatch::instance()->isInterrupted())
        interrupt();
    else
        finish(JobStatus::Failed, QStringLiteral("cannot keep the record of uncommitted readers %1: %2")
                                      .arg(m_options.record->path(), error));
    return false;
}

void ReaderJob::linkFailed(LinkFailure failure)
{
    QString reason = ReaderSession::failureText(failure);
    if (m_exchange == ReaderSession::State::Writing)
        reason += QStringLiteral(" while writing");
    else if (m_committed)
        reason += QStringLiteral(" during the read-back (the write was committed)");
    finish(JobStatus::Failed, reason);
}

void ReaderJob::interrupt()
{
    QString reason = QStringLiteral("interrupted");
    if (m_exchange == ReaderSession::State::Writing)
        reason += QStringLiteral(" while writing; nothing committed");
    else if (m_committed)
        reason += QStringLiteral(" during the read-back (the write was committed)");
    finish(JobStatus::Interrupted, reason);
}

void ReaderJob::finish(JobStatus status, const QString &reason)
{
    if (m_finished)
        return;
    m_finished = true;
    m_watchdog.stop();
    if (session()) {
        takeIdentity();
        // Closed without its commit when the write did not get that far.
        session()->close();
    }
    if (m_port)
        m_port->close();
    m_lock.release();
    m_claim.release();
    m_result.status = status;
    if (!reason.isEmpty())
        m_result.reason = reason;
    // A job interrupted before it started has taken no time.
    m_result.elapsedMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    qCDebug(vireoCtl).noquote() << displayName(m_result.entry) << "job done:" << int(status) << m_result.reason;
    emit finished();
}
