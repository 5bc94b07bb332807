// SPDX-License-Identifier: GPL-3.0-or-later
// The watch loop: monitor reports in, provisioning out, the journal written after each result.

#include "watcher.h"
#include "provisionjournal.h"
#include "readermonitor.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>
#include <memory>

Watcher::Watcher(ReaderMonitor *monitor, ProvisionJournal *journal, ProvisionStart provision, QObject *parent)
    : QObject(parent), m_journal(journal), m_provision(std::move(provision))
{
    connect(monitor, &ReaderMonitor::readerAdded, this, &Watcher::onAdded);
    connect(monitor, &ReaderMonitor::readerRemoved, this, &Watcher::onRemoved);
}

void Watcher::setProfile(const QString &fileName, const QString &digest)
{
    m_profileName = fileName;
    m_profileDigest = digest;
}

bool Watcher::limitTaken() const
{
    return m_limit > 0 && m_results + m_running.size() + m_waiting.size() >= m_limit;
}

void Watcher::onAdded(const ReaderEntry &entry)
{
    if (m_finished || m_handledNodes.contains(entry.node))
        return;
    // Whatever happens to it now, this node is not looked at again until it is unplugged.
    m_handledNodes.insert(entry.node);
    const QString name = displayName(entry);
    if (!entry.serial.isEmpty()) {
        if (m_doneSerials.contains(entry.serial) || (m_journal && m_journal->contains(entry.serial))) {
            emit message(QStringLiteral("%1: already provisioned, skipped").arg(name));
            return;
        }
        // The same reader on its other link, or plugged again before its job noticed the unplug.
        const auto sameSerial = [&entry](const ReaderEntry &other) { return other.serial == entry.serial; };
        if (std::any_of(m_running.cbegin(), m_running.cend(), sameSerial) ||
            std::any_of(m_waiting.cbegin(), m_waiting.cend(), sameSerial)) {
            emit message(QStringLiteral("%1: being provisioned already, skipped").arg(name));
            return;
        }
    }
    if (limitTaken()) {
        emit message(QStringLiteral("%1: not provisioned, %2 readers are already taken").arg(name).arg(m_limit));
        return;
    }
    m_waiting.append(entry);
    startWaiting();
}

void Watcher::onRemoved(const QString &node)
{
    m_handledNodes.remove(node);
    for (int i = m_waiting.size() - 1; i >= 0; --i) {
        if (m_waiting.at(i).node != node)
            continue;
        emit message(QStringLiteral("%1: unplugged before its turn").arg(displayName(m_waiting.at(i))));
        m_waiting.removeAt(i);
    }
    // A running job notices the unplug on its link and fails by itself.
}

void Watcher::startWaiting()
{
    // A provisioning that ends at once calls back into here; the loop below goes on with the queue.
    if (m_starting)
        return;
    m_starting = true;
    QPointer<Watcher> self(this);
    while (!m_finished && !m_waiting.isEmpty() && (m_concurrent || m_running.isEmpty())) {
        const ReaderEntry entry = m_waiting.takeFirst();
        m_running.append(entry);
        auto called = std::make_shared<bool>(false);
        m_provision(entry, [self, entry, called](const ProvisionOutcome &outcome) {
            if (*called || !self)
                return;
            *called = true;
            self->onDone(entry, outcome);
        });
        if (!self)
            return;
    }
    m_starting = false;
}

void Watcher::onDone(const ReaderEntry &entry, const ProvisionOutcome &outcome)
{
    for (int i = 0; i < m_running.size(); ++i) {
        if (m_running.at(i) == entry) {
            m_running.removeAt(i);
            break;
        }
    }
    ++m_results;
    if (!outcome.ok)
        m_anyFailed = true;
    if (outcome.ok && !entry.serial.isEmpty())
        m_doneSerials.insert(entry.serial);
    if (m_journal) {
        JournalRecord record;
        record.serial = entry.serial;
        record.link = entry.link;
        record.firmware = outcome.firmware;
        record.ok = outcome.ok;
        record.time = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        record.profileName = m_profileName;
        record.profileDigest = m_profileDigest;
        QString error;
        // A reader the journal forgets would be provisioned again at the next run: that counts as a failure.
        if (!m_journal->append(record, &error)) {
            emit message(error);
            m_anyFailed = true;
        }
    }
    // Printed once it is recorded: a signal in between must not leave a reader reported as done
    // that the next run would provision again.
    if (!outcome.line.isEmpty())
        emit resultLine(outcome.line);
    if (m_limit > 0 && m_results >= m_limit && m_running.isEmpty()) {
        m_finished = true;
        emit finished(exitCode());
        return;
    }
    startWaiting();
}
