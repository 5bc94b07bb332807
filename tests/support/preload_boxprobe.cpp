// SPDX-License-Identifier: GPL-3.0-or-later

// Preloaded into the real program by process tests (LD_PRELOAD), so that its
// modal boxes neither hang nor need hooks in the product. Every message box is
// recorded and answered with OK; an input dialog is answered by the item index
// in VIREO_BOXPROBE_CHOICE, or cancelled when that is absent or out of range.
//
// Record file (VIREO_BOXPROBE_FILE), one line per box, fields separated by tabs,
// newlines in texts written as "\n":
//   box <icon number> <title> <text> <standard buttons, e.g. "Ok"> <parent class or "-">
//       [<informative text>, only when the box has one]
//   input <title> <label> <items joined by '|'> <preselected index> <"editable" or "fixed"> <parent class or "-">
//
// Language log (VIREO_BOXPROBE_LANGUAGE_LOG, optional): one line per translator
// installed or removed, "language" and the classes of the top-level widgets alive
// at that moment joined by ','. It shows whether the window outlives the catalogues.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

namespace {
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

QString parentClass(const QWidget *widget)
{
    const QWidget *parent = widget->parentWidget();
    return parent ? QString::fromLatin1(parent->metaObject()->className()) : QStringLiteral("-");
}

// The box's buttons by their standard names ("Ok"), joined by '|'.
QString buttonNames(const QMessageBox *box)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum standard = meta.enumerator(meta.indexOfEnumerator("StandardButton"));
    QStringList names;
    for (QAbstractButton *button : box->buttons())
        names.append(QString::fromLatin1(standard.valueToKey(int(box->standardButton(button)))));
    return names.join(QLatin1Char('|'));
}

class BoxProbe : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installing and removing a translator sends the application a language change.
        if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance()) {
            recordLanguageChange();
            return false;
        }
        if (event->type() != QEvent::Show)
            return false;
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            QStringList fields{QStringLiteral("box"), QString::number(box->icon()), box->windowTitle(), box->text(),
                               buttonNames(box), parentClass(box)};
            if (!box->informativeText().isEmpty())
                fields.append(box->informativeText());
            record(fields);
            QPointer<QMessageBox> guard(box);
            QTimer::singleShot(0, box, [guard] {
                if (!guard)
                    return;
                if (QAbstractButton *ok = guard->button(QMessageBox::Ok))
                    ok->click();
                else
                    guard->reject();
            });
        } else if (auto *dialog = qobject_cast<QInputDialog *>(watched)) {
            const QStringList items = dialog->comboBoxItems();
            record({QStringLiteral("input"), dialog->windowTitle(), dialog->labelText(), items.join(QLatin1Char('|')),
                    QString::number(items.indexOf(dialog->textValue())),
                    dialog->isComboBoxEditable() ? QStringLiteral("editable") : QStringLiteral("fixed"),
                    parentClass(dialog)});
            bool numeric = false;
            const int choice = qEnvironmentVariable("VIREO_BOXPROBE_CHOICE").toInt(&numeric);
            QPointer<QInputDialog> guard(dialog);
            QTimer::singleShot(0, dialog, [guard, numeric, choice] {
                if (!guard)
                    return;
                if (!numeric || choice < 0 || choice >= guard->comboBoxItems().size()) {
                    guard->reject();
                    return;
                }
                guard->setTextValue(guard->comboBoxItems().at(choice));
                guard->accept();
            });
        }
        return false;
    }

private:
    static void recordLanguageChange()
    {
        QStringList alive;
        for (const QWidget *widget : QApplication::topLevelWidgets())
            alive.append(QString::fromLatin1(widget->metaObject()->className()));
        alive.sort();
        append(qEnvironmentVariable("VIREO_BOXPROBE_LANGUAGE_LOG"),
               QStringList{QStringLiteral("language"), alive.join(QLatin1Char(','))});
    }

    static void record(const QStringList &fields) { append(qEnvironmentVariable("VIREO_BOXPROBE_FILE"), fields); }

    static void append(const QString &path, const QStringList &fields)
    {
        QFile file(path);
        if (file.fileName().isEmpty() || !file.open(QIODevice::Append | QIODevice::Text))
            return;
        QStringList cleaned;
        for (const QString &field : fields)
            cleaned.append(oneLine(field));
        file.write(cleaned.join(QLatin1Char('\t')).toUtf8() + '\n');
    }
};

void installBoxProbe()
{
    // Runs inside the application's constructor; the probe lives as long as the application.
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new BoxProbe(app));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installBoxProbe)
