// SPDX-License-Identifier: GPL-3.0-or-later

// Golden traces of what the window does today, kept so that moving the protocol code out of the
// window can be shown to change nothing. For each link and firmware the real window runs the
// first read after connecting, then a write after a fixed set of edits; each run is written down
// step by step and compared with its file in tests/traces/. The window's meta-object is pinned
// beside them.
//
// After a deliberate change of behaviour, rewrite the files, then read the difference before
// committing it:
//
//   VIREO_TRACES_UPDATE=1 ctest -R tst_traces        (or: VIREO_TRACES_UPDATE=1 build/tests/tst_traces)
//
// A trace file, <link>-<firmware>-<read|write>.trace, reads:
//   form <entry>=<value>    the whole form before the first step, one entry a line
//   ! <action>              what the test did: connect, set a widget, trigger an action
//   < <line or report>      what the reader answered and the window took in
//   = <entry>=<value> ...   the form entries that changed in that step
//   > <frame or report>     what the window sent in that step
// Entries are widgets by object name: the value (check state, number, index, text or page), .items
// of a combo box, .enabled for the widget's own flag. Serial frames are shown without their closing
// CR, reply lines without their CR LF; HID reports as hex: id and command | status | data (output
// reports have no status), a run of trailing zeros as 00*<count>.
//
// Nothing in a trace depends on timing:
// - Serial: the reader is silent and the test answers for it from the reader's own engine, one
//   line at a time. A line goes out only once the window has taken the one before in whole (its
//   port signalled and no part of a line is left), and right after each step the reader takes in
//   what the window wrote (PtyReader::receiveNow), so how the pseudo-terminal happens to chunk the
//   bytes never shows.
// - HID: the window's own 50 ms timer polls the hidapi stand-in; after every timer event the test
//   closes the step. A poll that reads nothing changes nothing and leaves no line, so how many
//   polls an answer took never shows.

#include "boxcatcher.h"
#include "distinctivesettings.h"
#include "hidemu.h"
#include "ptyreader.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

const char updateVariable[] = "VIREO_TRACES_UPDATE";
const QString traceDirectory = QStringLiteral(TEST_SOURCE_DIR "/traces");
const QString serialNumber = QStringLiteral("ABC123");
const QString configRead = QStringLiteral("Config read");
const QString configWritten = QStringLiteral("Configuration has been written");
// Only a guard against an exchange that has stopped; the steps themselves wait on signals.
const int stalledExchangeMs = 10000;

// The application of this test. The window's HID poll is a timer event; after each one the
// exchange being recorded closes its step.
class TraceApplication : public QApplication
{
public:
    using QApplication::QApplication;

    std::function<void()> afterTimerEvent;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool timer = event->type() == QEvent::Timer;
        const bool result = QApplication::notify(receiver, event);
        if (timer && afterTimerEvent)
            afterTimerEvent();
        return result;
    }
};

TraceApplication *traceApp()
{
    return static_cast<TraceApplication *>(qApp);
}

// Bytes on the wire: printable ASCII as it is, the rest escaped; a blank at the end would not show.
QString wireText(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u == '\\')
            text += QLatin1String("\\\\");
        else if (u == '\r')
            text += QLatin1String("\\r");
        else if (u == '\n')
            text += QLatin1String("\\n");
        else if (u >= 0x20 && u < 0x7F)
            text += QChar(u);
        else
            text += QString::asprintf("\\x%02X", u);
    }
    if (text.endsWith(QLatin1Char(' ')))
        text.replace(text.size() - 1, 1, QStringLiteral("\\x20"));
    return text;
}

// Text of the form in double quotes, control characters escaped.
QString quoted(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            result += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            result += QString::asprintf("\\x%02X", c.unicode());
        else
            result += c;
    }
    return result + QLatin1Char('"');
}

// A HID report as hex bytes: id and command | status (input reports only) | data.
QString reportText(const QByteArray &report, bool input)
{
    const int commandEnd = 2;
    const int statusEnd = input ? 6 : commandEnd;
    int end = report.size();
    while (end > statusEnd && report.at(end - 1) == 0)
        --end;
    // A single zero reads better as itself.
    if (report.size() - end < 2)
        end = report.size();
    QStringList parts;
    for (int i = 0; i < end; ++i) {
        if (i == commandEnd || (input && i == statusEnd))
            parts << QStringLiteral("|");
        parts << QString::asprintf("%02X", uchar(report.at(i)));
    }
    if (end < report.size()) {
        if (end <= commandEnd || (input && end == statusEnd))
            parts << QStringLiteral("|");
        parts << QStringLiteral("00*%1").arg(report.size() - end);
    }
    return parts.join(QLatin1Char(' '));
}

// The widgets a trace follows, in the order of the form: every setting, the device line, the tool
// bar and the status bar.
const char *const tracedWidgets[] = {
    "deviceInfoLabel", "ledCheck",    "buzzCheck",    "emCheck",    "hfCheck",
    "gainSpin",        "scanCombo",   "intervalSpin", "ifaceCombo", "authTab",
    "keyGroup",        "keyARadio",   "keyBRadio",    "keyEdit",    "ulevGroup",
    "ulevEdit",        "plusBox",     "keyplusEdit",  "capsCheck",  "outputFormatSelector",
    "uidRadio",        "blockRadio",  "blockSpin",    "crnlCheck",  "uidsakCheck",
    "fmtEdit",         "mainToolBar", "statusBar",
};

using FormState = QList<QPair<QString, QString>>;

FormState formState(const QWidget &window)
{
    FormState state;
    for (const char *name : tracedWidgets) {
        const QString key = QLatin1String(name);
        const QWidget *w = window.findChild<QWidget *>(key);
        if (!w) {
            state << qMakePair(key, QStringLiteral("<missing>"));
            continue;
        }
        if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
            state << qMakePair(key, QString::number(button->isChecked()));
        } else if (auto *spin = qobject_cast<const QSpinBox *>(w)) {
            state << qMakePair(key, QString::number(spin->value()));
        } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            state << qMakePair(key, QString::number(combo->currentIndex()))
                  << qMakePair(key + QLatin1String(".items"), quoted(items.join(QLatin1Char('|'))));
        } else if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
            state << qMakePair(key, quoted(edit->text()));
        } else if (auto *label = qobject_cast<const QLabel *>(w)) {
            state << qMakePair(key, quoted(label->text()));
        } else if (auto *stack = qobject_cast<const QStackedWidget *>(w)) {
            const QWidget *page = stack->currentWidget();
            state << qMakePair(key, page ? page->objectName() : QStringLiteral("<none>"));
        } else if (auto *status = qobject_cast<const QStatusBar *>(w)) {
            state << qMakePair(key, quoted(status->currentMessage()));
        }
        state << qMakePair(key + QLatin1String(".enabled"), QString::number(w->isEnabledTo(w->parentWidget())));
    }
    return state;
}

// The trace of one exchange, written step by step.
class Trace
{
public:
    Trace(const QWidget &window, const QString &title) : m_window(window), m_last(formState(window))
    {
        m_lines << QStringLiteral("# ") + title;
        m_lines << QStringLiteral("# ! test action, < reader to window, = form changes, > window to reader "
                                  "(tests/tst_traces.cpp)");
        for (const auto &entry : qAsConst(m_last))
            m_lines << QStringLiteral("form ") + entry.first + QLatin1Char('=') + entry.second;
    }

    void action(const QString &text) { m_lines << QStringLiteral("! ") + text; }
    void answered(const QString &text) { m_lines << QStringLiteral("< ") + text; }
    // Held back to the end of the step, after the form changes the step made.
    void sent(const QString &text) { m_sent << QStringLiteral("> ") + text; }

    void endStep()
    {
        const FormState now = formState(m_window);
        QStringList changed;
        for (int i = 0; i < now.size(); ++i) {
            if (now.at(i) != m_last.value(i))
                changed << now.at(i).first + QLatin1Char('=') + now.at(i).second;
        }
        if (!changed.isEmpty())
            m_lines << QStringLiteral("= ") + changed.join(QLatin1Char(' '));
        m_lines += m_sent;
        m_sent.clear();
        m_last = now;
    }

    const QStringList &lines() const { return m_lines; }

private:
    const QWidget &m_window;
    FormState m_last;
    QStringList m_lines;
    QStringList m_sent;
};

// What every reader holds before it is read: values that differ from the form's initial state, so
// that each answer shows in the form, and from the user's edits, so that each edit shows too.
ReaderSettings heldSettings()
{
    return distinctiveSettings();
}

// The user's edits before the write, in this order; every reader gets the same, and takes those its
// form lets a user reach.
struct Edit
{
    const char *widget;
    const char *value;
};
const Edit userEdits[] = {
    {"ledCheck", "0"},        {"emCheck", "0"},
    {"gainSpin", "25"},       {"scanCombo", "0"},
    {"intervalSpin", "1234"}, {"ifaceCombo", "0"},
    {"keyARadio", "1"},       {"keyEdit", "0123456789AB"},
    {"ulevEdit", "CAFEBABE"}, {"keyplusEdit", "FFEEDDCCBBAA99887766554433221101"},
    {"capsCheck", "0"},       {"crnlCheck", "1"},
    {"uidsakCheck", "0"},     {"blockSpin", "12"},
    {"uidRadio", "1"},        {"fmtEdit", "W%UID%"},
};

// A user reaches an enabled widget, on the tab they choose, but on the output-format page the
// firmware shows only.
bool reachable(const QWidget &window, const QWidget *widget)
{
    if (!widget->isEnabled())
        return false;
    const auto *selector = window.findChild<QStackedWidget *>(QStringLiteral("outputFormatSelector"));
    return !selector->isAncestorOf(widget) || selector->currentWidget()->isAncestorOf(widget);
}

// The edit as a trace action, and the edit itself.
QString editText(const Edit &edit, const QWidget *widget)
{
    const QString value = QLatin1String(edit.value);
    const bool text = qobject_cast<const QLineEdit *>(widget) != nullptr;
    return QStringLiteral("set %1 %2").arg(QLatin1String(edit.widget), text ? quoted(value) : value);
}

void applyEdit(QWidget *widget, const QString &value)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setChecked(value == QLatin1String("1"));
    else if (auto *spin = qobject_cast<QSpinBox *>(widget))
        spin->setValue(value.toInt());
    else if (auto *combo = qobject_cast<QComboBox *>(widget))
        combo->setCurrentIndex(value.toInt());
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(value);
}

// Runs the event loop until the status bar shows `message`.
bool waitForStatus(const QMainWindow &window, const QString &message)
{
    QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
    while (window.statusBar()->currentMessage() != message) {
        if (!messages.wait(stalledExchangeMs))
            return false;
    }
    return true;
}

// The steps of a recorded exchange, whatever the link.
class Recording
{
public:
    virtual ~Recording() = default;

    void startTrace(const QWidget &window, const QString &title) { trace.reset(new Trace(window, title)); }
    QStringList finishTrace()
    {
        closeStep();
        const QStringList lines = trace->lines();
        trace.reset();
        return lines;
    }

    // The step is closed once the window has dealt with the action.
    void step(const QString &text, const std::function<void()> &action)
    {
        trace->action(text);
        action();
        closeStep();
    }

protected:
    virtual void closeStep() = 0;

    std::unique_ptr<Trace> trace;
};

// A window on a serial reader on a pseudo-terminal. The window goes before the reader, so that
// its port is closed before the pseudo-terminal goes away.
class SerialExchange : public Recording
{
public:
    explicit SerialExchange(const QString &firmware) : reader(firmware, serialNumber)
    {
        reader.model().committed = heldSettings();
        reader.model().discardWorking();
        // The test answers in the reader's place, a line at a time.
        reader.setSilent(true);
        QObject::connect(&reader, &PtyReader::bytesReceived, &reader, [this](const QByteArray &bytes) {
            pendingFrame += bytes;
            int end;
            while (trace && (end = pendingFrame.indexOf('\r')) >= 0) {
                trace->sent(wireText(pendingFrame.left(end)));
                pendingFrame.remove(0, end + 1);
            }
        });
        QObject::connect(&reader, &PtyReader::commandReceived, &reader,
                         [this](const QString &command) { replies += reader.engine().handle(command.toLatin1()); });
        // Connected after the window's own slot: by now the window has taken in what arrived.
        QObject::connect(&window.serialPort(), &QSerialPort::readyRead, &reader, [this] {
            if (!lineInFlight || window.pendingBytes() != 0)
                return;
            lineInFlight = false;
            closeStep();
        });
    }

    bool connectWindow() { return window.connectDevice(name().replace(QLatin1String("<pty>"), reader.slavePath())); }
    static QString name() { return serialNumber + QLatin1String(" (CDC-AT @ <pty>)"); }

    // All answered and taken in, no frame left open.
    bool settled() const { return replies.isEmpty() && !lineInFlight && pendingFrame.isEmpty(); }

    PtyReader reader;
    VireoConfig window;
    BoxCatcher boxes;

protected:
    void closeStep() override
    {
        if (!trace)
            return;
        reader.receiveNow();
        trace->endStep();
        sendNextLine();
    }

private:
    void sendNextLine()
    {
        if (lineInFlight || replies.isEmpty())
            return;
        const QByteArray line = replies.takeFirst();
        trace->answered(wireText(line));
        lineInFlight = true;
        reader.sendRaw(line + "\r\n");
    }

    QByteArrayList replies;
    QByteArray pendingFrame;
    bool lineInFlight = false;
};

// A window on a HID reader behind the hidapi stand-in, polled by the window's own timer.
class HidExchange : public Recording
{
public:
    explicit HidExchange(const QString &firmware)
    {
        HidEmu::reset();
        reader = HidEmu::addReader(firmware, serialNumber);
        reader->model().committed = heldSettings();
        reader->model().discardWorking();
        QObject::connect(reader, &HidReader::reportWritten, &window, [this](const QByteArray &report) {
            if (trace)
                trace->sent(reportText(report, false));
        });
        QObject::connect(reader, &HidReader::reportRead, &window, [this](const QByteArray &report) {
            if (trace)
                trace->answered(reportText(report, true));
        });
        traceApp()->afterTimerEvent = [this] {
            if (trace)
                trace->endStep();
        };
    }
    ~HidExchange() override { traceApp()->afterTimerEvent = nullptr; }

    bool connectWindow() { return window.connectDevice(name()); }
    static QString name() { return serialNumber + QLatin1String(" (HID @ /dev/hidraw0)"); }
    bool settled() const { return reader->pendingAnswers() == 0; }

    HidReader *reader = nullptr;
    VireoConfig window;
    BoxCatcher boxes;

protected:
    void closeStep() override { trace->endStep(); }
};

// The last lines recorded, for a failure message.
QString tail(const QStringList &lines)
{
    return lines.mid(qMax(0, lines.size() - 12)).join(QLatin1Char('\n'));
}

// Reads, edits and writes, and gives both traces.
template <class Exchange>
void record(Exchange &x, const QString &title, QStringList *readTrace, QStringList *writeTrace)
{
    x.startTrace(x.window, title + QLatin1String(": the first read after connecting"));
    bool connected = false;
    x.step(QStringLiteral("connectDevice ") + quoted(Exchange::name()), [&] { connected = x.connectWindow(); });
    QVERIFY(connected);
    const bool read = waitForStatus(x.window, configRead);
    *readTrace = x.finishTrace();
    QVERIFY2(read, qPrintable(tail(*readTrace)));
    QVERIFY(x.settled());

    x.startTrace(x.window, title + QLatin1String(": a write after the user's edits"));
    for (const Edit &edit : userEdits) {
        QWidget *widget = x.window.template findChild<QWidget *>(QLatin1String(edit.widget));
        QVERIFY2(widget, edit.widget);
        if (reachable(x.window, widget))
            x.step(editText(edit, widget), [&] { applyEdit(widget, QLatin1String(edit.value)); });
    }
    x.step(QStringLiteral("trigger actionWrite"),
           [&] { x.window.template findChild<QAction *>(QStringLiteral("actionWrite"))->trigger(); });
    const bool written = waitForStatus(x.window, configWritten);
    *writeTrace = x.finishTrace();
    QVERIFY2(written, qPrintable(tail(*writeTrace)));
    QVERIFY(x.settled());
    QVERIFY(x.boxes.boxes.isEmpty());
}

// A unified-style diff of the first lines where the two differ, with a little context around.
QString firstDifference(const QStringList &expected, const QStringList &actual)
{
    const int context = 3;
    const int span = 60;
    const int maxHunkLines = 40;
    int first = 0;
    while (first < expected.size() && first < actual.size() && expected.at(first) == actual.at(first))
        ++first;
    const int start = qMax(0, first - context);
    const QStringList a = expected.mid(start, span);
    const QStringList b = actual.mid(start, span);

    // Longest common subsequences of the tails, so that the walk below keeps what both share.
    std::vector<std::vector<int>> common(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1), 0));
    for (int i = a.size() - 1; i >= 0; --i) {
        for (int j = b.size() - 1; j >= 0; --j) {
            common[i][j] = a.at(i) == b.at(j) ? common[i + 1][j + 1] + 1 : qMax(common[i + 1][j], common[i][j + 1]);
        }
    }
    QStringList hunk;
    int i = 0, j = 0, oldCount = 0, newCount = 0, sameAfterChange = 0;
    bool changed = false;
    while ((i < a.size() || j < b.size()) && hunk.size() < maxHunkLines) {
        if (i < a.size() && j < b.size() && a.at(i) == b.at(j)) {
            if (changed && sameAfterChange == context)
                break;
            hunk << QLatin1Char(' ') + a.at(i);
            ++i, ++j, ++oldCount, ++newCount, ++sameAfterChange;
        } else if (i < a.size() && (j == b.size() || common[i + 1][j] >= common[i][j + 1])) {
            hunk << QLatin1Char('-') + a.at(i);
            ++i, ++oldCount, sameAfterChange = 0, changed = true;
        } else {
            hunk << QLatin1Char('+') + b.at(j);
            ++j, ++newCount, sameAfterChange = 0, changed = true;
        }
    }
    return QStringLiteral("--- committed (%1 lines)\n+++ this run (%2 lines)\n@@ -%3,%4 +%3,%5 @@\n")
               .arg(expected.size())
               .arg(actual.size())
               .arg(start + 1)
               .arg(oldCount)
               .arg(newCount) +
           hunk.join(QLatin1Char('\n'));
}

// Compares lines with their committed file, or rewrites the file when VIREO_TRACES_UPDATE=1.
// Empty when they agree.
QString checkAgainstFile(const QString &fileName, const QStringList &lines)
{
    const QString path = traceDirectory + QLatin1Char('/') + fileName;
    QFile file(path);
    if (qEnvironmentVariableIntValue(updateVariable) == 1) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        qInfo("rewrote %s", qPrintable(path));
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1 is missing (%2=1 writes it)").arg(path, QLatin1String(updateVariable));
    QStringList expected = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    if (expected == lines)
        return QString();
    return QStringLiteral("%1 differs (%2=1 rewrites it):\n%3")
        .arg(path, QLatin1String(updateVariable), firstDifference(expected, lines));
}

QString accessText(QMetaMethod::Access access)
{
    switch (access) {
    case QMetaMethod::Private:
        return QStringLiteral("private");
    case QMetaMethod::Protected:
        return QStringLiteral("protected");
    case QMetaMethod::Public:
        break;
    }
    return QStringLiteral("public");
}

QString kindText(QMetaMethod::MethodType type)
{
    switch (type) {
    case QMetaMethod::Signal:
        return QStringLiteral("signal");
    case QMetaMethod::Slot:
        return QStringLiteral("slot");
    case QMetaMethod::Constructor:
        return QStringLiteral("constructor");
    case QMetaMethod::Method:
        break;
    }
    return QStringLiteral("method");
}

// What the class itself adds to its meta-object, one line each.
QStringList ownMetaObject(const QMetaObject &meta)
{
    QStringList lines;
    lines << QStringLiteral("class %1 : %2")
                 .arg(QLatin1String(meta.className()), QLatin1String(meta.superClass()->className()));
    for (int i = meta.classInfoOffset(); i < meta.classInfoCount(); ++i) {
        const QMetaClassInfo info = meta.classInfo(i);
        lines << QStringLiteral("classinfo %1=%2").arg(QLatin1String(info.name()), QLatin1String(info.value()));
    }
    for (int i = 0; i < meta.constructorCount(); ++i)
        lines << QStringLiteral("constructor ") + QString::fromLatin1(meta.constructor(i).methodSignature());
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(kindText(method.methodType()), accessText(method.access()), QLatin1String(method.typeName()),
                          QString::fromLatin1(method.methodSignature()));
    }
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        lines
            << QStringLiteral("property %1 %2").arg(QLatin1String(property.typeName()), QLatin1String(property.name()));
    }
    for (int i = meta.enumeratorOffset(); i < meta.enumeratorCount(); ++i)
        lines << QStringLiteral("enum ") + QLatin1String(meta.enumerator(i).name());
    return lines;
}

} // namespace

class tst_traces : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void exchanges_data();
    void exchanges();
    void tracesFollowEverySetting();
    void windowMetaObject();
};

void tst_traces::initTestCase()
{
    enterSettingsSandbox();
}

void tst_traces::cleanup()
{
    traceApp()->afterTimerEvent = nullptr;
    HidEmu::reset();
}

void tst_traces::exchanges_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("firmware");

    const QStringList firmwares{"1.0F", "2.8m", "2.9m", "3.0e"};
    for (const char *link : {"cdc", "hid"}) {
        for (const QString &firmware : firmwares)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(link), firmware)))
                << QString::fromLatin1(link) << firmware;
    }
}

void tst_traces::exchanges()
{
    QFETCH(QString, link);
    QFETCH(QString, firmware);

    const QString title = link + QLatin1Char(' ') + firmware;
    QStringList readTrace;
    QStringList writeTrace;
    if (link == QLatin1String("cdc")) {
        SerialExchange exchange(firmware);
        QVERIFY2(exchange.reader.isOpen(), qPrintable(exchange.reader.errorString()));
        record(exchange, title, &readTrace, &writeTrace);
    } else {
        HidExchange exchange(firmware);
        record(exchange, title, &readTrace, &writeTrace);
    }
    if (QTest::currentTestFailed())
        return;

    const QString base = link + QLatin1Char('-') + firmware;
    const QString problems = QStringList{checkAgainstFile(base + QLatin1String("-read.trace"), readTrace),
                                         checkAgainstFile(base + QLatin1String("-write.trace"), writeTrace)}
                                 .join(QLatin1Char('\n'))
                                 .trimmed();
    if (!problems.isEmpty())
        QFAIL(qPrintable(problems));
}

// Every setting a user can change is in the traces; a widget added later must be added to them.
void tst_traces::tracesFollowEverySetting()
{
    VireoConfig window;
    QStringList traced;
    for (const char *name : tracedWidgets)
        traced << QLatin1String(name);
    QStringList untraced;
    const QList<QWidget *> widgets = window.findChildren<QWidget *>();
    for (const QWidget *w : widgets) {
        const bool setting = qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QSpinBox *>(w) ||
                             qobject_cast<const QComboBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
                             qobject_cast<const QGroupBox *>(w) || qobject_cast<const QStackedWidget *>(w);
        const QString name = w->objectName();
        // Unnamed widgets and Qt's own parts (tool bar buttons, spin box editors, tab scroll buttons)
        // are no settings.
        const bool qtPart = name.startsWith(QLatin1String("qt_")) || qobject_cast<const QTabBar *>(w->parentWidget());
        if (setting && !name.isEmpty() && !qtPart && !traced.contains(name))
            untraced << name;
    }
    QVERIFY2(untraced.isEmpty(), qPrintable(QStringLiteral("not traced: ") + untraced.join(QLatin1Char(' '))));
}

// The window declares no signals, and its slots and properties stay as they are.
void tst_traces::windowMetaObject()
{
    const QMetaObject &meta = VireoConfig::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        QVERIFY2(meta.method(i).methodType() != QMetaMethod::Signal, meta.method(i).methodSignature().constData());
    const QString problem = checkAgainstFile(QStringLiteral("VireoConfig.metaobject"), ownMetaObject(meta));
    if (!problem.isEmpty())
        QFAIL(qPrintable(problem));
}

// QTEST_MAIN, with the application that tells the HID exchanges about timer events.
int main(int argc, char *argv[])
{
    TraceApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_traces test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_traces.moc"
