// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QStringList>

// The traffic of this run, for "Save Log...": everything the core logs in its "vireo.*"
// categories, kept in memory as a bounded ring of lines. The core masks key digits before a
// line is made. The categories are captured whatever the logging rules say, while standard
// error still shows exactly what the rules (QT_LOGGING_RULES and the like) enable: a category
// filter notes what the rules would have shown before it turns the capture on, and the message
// handler passes on only that, chaining to the handler installed before it.
class TrafficLog
{
public:
    // About an hour of a busy HID exchange; a line is at most a 64-byte report in hex.
    static constexpr int defaultCapacity = 20000;
    // Longer lines (garbage from a serial reader) are cut here.
    static constexpr int maxLineLength = 512;

    // Installs the capture once per process and returns the log; later calls return the same.
    static TrafficLog *install();
    // Null until installed.
    static TrafficLog *instance();

    // The kept lines, oldest first, and how many older ones the bound has dropped.
    QStringList lines() const;
    int dropped() const;
    // What a saved log holds: a heading naming `program`, then the lines, each ended by "\n".
    QByteArray text(const QString &program) const;

    // For tests: a smaller bound (the oldest lines go at once), and a fresh start.
    void setCapacity(int lines);
    void clear();

    void append(const QString &line);

private:
    TrafficLog() = default;

    mutable QMutex mutex;
    QStringList kept;
    int capacity = defaultCapacity;
    int droppedLines = 0;
};
