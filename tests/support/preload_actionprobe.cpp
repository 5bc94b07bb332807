// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded into the real program by process tests (LD_PRELOAD) to act as the
// user: it watches the main window's status bar and, when a given message
// appears, edits widgets and triggers actions by object name.
//
// VIREO_ACTIONPROBE_STEPS   steps separated by ';', each "<status text>:<operations>", the operations
//                           separated by ',': "name=value" sets a widget (check box or radio button 1/0,
//                           spin box, combo box index, line edit text), "name" triggers that action.
//                           Steps run once each, in order: the next step waits for its own message.
// VIREO_ACTIONPROBE_FILE    record, one line per event, fields separated by tabs:
//                             status <message>      every status-bar message shown
//                             do <operation>        every operation carried out
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

namespace {

struct Step
{
    QString message;
    QStringList operations;
};

class ActionProbe : public QObject
{
public:
    explicit ActionProbe(QObject *parent) : QObject(parent)
    {
        for (const QString &step : qEnvironmentVariable("VIREO_ACTIONPROBE_STEPS").split(';', Qt::SkipEmptyParts))
            m_steps.append({step.section(':', 0, 0), step.section(':', 1).split(',', Qt::SkipEmptyParts)});
        // The window is made before the event loop runs; look for it until it is there.
        connect(&m_search, &QTimer::timeout, this, &ActionProbe::findWindow);
        m_search.start(5);
    }

private:
    void findWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QMainWindow *>(widget);
            if (!window || window->objectName() != QLatin1String("VireoConfig"))
                continue;
            m_search.stop();
            m_window = window;
            QStatusBar *bar = window->statusBar();
            connect(bar, &QStatusBar::messageChanged, this, &ActionProbe::messageShown);
            if (!bar->currentMessage().isEmpty())
                messageShown(bar->currentMessage());
            return;
        }
    }

    void messageShown(const QString &message)
    {
        if (message.isEmpty())
            return;
        record(QStringLiteral("status"), message);
        if (m_steps.isEmpty() || m_steps.first().message != message)
            return;
        const QStringList operations = m_steps.takeFirst().operations;
        // Act from the event loop, as a user would, not inside the handler that showed the message.
        QTimer::singleShot(0, this, [this, operations] {
            for (const QString &operation : operations)
                carryOut(operation);
        });
    }

    void carryOut(const QString &operation)
    {
        if (!m_window)
            return;
        record(QStringLiteral("do"), operation);
        const QString name = operation.section('=', 0, 0);
        const QString value = operation.section('=', 1);
        QObject *object = m_window->findChild<QObject *>(name);
        if (auto *action = qobject_cast<QAction *>(object))
            action->trigger();
        else if (auto *button = qobject_cast<QAbstractButton *>(object))
            button->setChecked(value == QLatin1String("1"));
        else if (auto *spin = qobject_cast<QSpinBox *>(object))
            spin->setValue(value.toInt());
        else if (auto *combo = qobject_cast<QComboBox *>(object))
            combo->setCurrentIndex(value.toInt());
        else if (auto *edit = qobject_cast<QLineEdit *>(object))
            edit->setText(value);
        else
            record(QStringLiteral("missing"), name);
    }

    static void record(const QString &kind, const QString &text)
    {
        QFile file(qEnvironmentVariable("VIREO_ACTIONPROBE_FILE"));
        if (file.fileName().isEmpty() || !file.open(QIODevice::Append | QIODevice::Text))
            return;
        QString line = text;
        line.replace('\n', QLatin1String("\\n")).replace('\t', ' ');
        file.write((kind + '\t' + line + '\n').toUtf8());
    }

    QList<Step> m_steps;
    QTimer m_search;
    QPointer<QMainWindow> m_window;
};

void installActionProbe()
{
    // Runs inside the application's constructor; the probe lives as long as the application.
    QCoreApplication *app = QCoreApplication::instance();
    if (qobject_cast<QApplication *>(app))
        new ActionProbe(app);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installActionProbe)
