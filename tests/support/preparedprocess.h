// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>

#include <functional>

// A process that sets its standard streams up its own way after the fork, before the program
// runs: the callback runs in the child.
class PreparedProcess : public QProcess
{
public:
    explicit PreparedProcess(std::function<void()> prepare) : m_prepare(std::move(prepare))
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        setChildProcessModifier(m_prepare);
#endif
    }

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
protected:
    void setupChildProcess() override
    {
        m_prepare();
    }
#endif

private:
    std::function<void()> m_prepare;
};
