// SPDX-License-Identifier: GPL-3.0-or-later

#include "appinfo.h"
#include "boxcatcher.h"
#include "settingssandbox.h"
#include "vireoconfig.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

namespace {

// The HTML pieces, the sign, the year and the credits never change with the language.
QString aboutText(const QString &utilityLine, const QString &makerLine, const QString &usesHeading)
{
    // arg() works on the utility line alone, before the pieces are joined, so a percent sign in
    // the other pieces would stay as it is.
    return utilityLine.arg(QLatin1String(AppInfo::version)) + QStringLiteral("<br>") + makerLine +
           QString::fromUtf8(" ©2026<br>") +
           QStringLiteral("<a href=\"https://quillion.example/support\">quillion.example</a><br><br>") + usesHeading +
           QStringLiteral("<ul><li><a href=\"https://github.com/libusb/hidapi\">libusb/hidapi</a> (BSD-style license)"
                          "</li><li><a href=\"https://gitlab.gnome.org/GNOME/adwaita-icon-theme\">adwaita-icon-theme"
                          "</a> (CC-BY-SA 3.0)</li></ul>");
}

// Qt's about boxes add their OK button while being shown, after the catcher has
// looked; this records the buttons once the box is on screen.
class ButtonProbe : public QObject
{
public:
    // A filter on the application object sees the events of the other objects too, so a box need
    // not be known before it appears.
    ButtonProbe() { qApp->installEventFilter(this); }
    ~ButtonProbe() override { qApp->removeEventFilter(this); }
    QList<QStringList> buttons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show) {
            QPointer<QMessageBox> guard(box);
            // The Show event arrives before showing is finished. The zero timer waits for the next
            // turn of the event loop, when the OK button has been added.
            QTimer::singleShot(0, this, [this, guard] {
                QStringList texts;
                // If the box is gone by then, an empty list is still appended, so the record keeps
                // one entry for each Show event and the comparison fails visibly.
                if (guard) {
                    // A standard OK button is written as "Ok" whatever its label, which lets the
                    // English and Russian rows share one expected value.
                    for (QAbstractButton *button : guard->buttons())
                        texts << (guard->standardButton(button) == QMessageBox::Ok ? QStringLiteral("Ok")
                                                                                   : button->text());
                }
                buttons << texts;
            });
        }
        return false;
    }
};

} // namespace

class tst_about : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { enterSettingsSandbox(); }
    void aboutBox_data();
    void aboutBox();
    void aboutQt_data();
    void aboutQt();

private:
    void installCatalogue(bool russian);
    QTranslator translator;
};

void tst_about::installCatalogue(bool russian)
{
    // The translator is a member and outlives a row. Without this, an English row that runs after
    // a Russian one would still show Russian texts.
    QCoreApplication::removeTranslator(&translator);
    if (!russian)
        return;
    QVERIFY(translator.load(QStringLiteral(":/lang/vireocfg_ru.qm")));
    QCoreApplication::installTranslator(&translator);
}

void tst_about::aboutBox_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << false << "Vireo Config"
                             << aboutText(QStringLiteral("Quillion RFID Configuration Utility v%1"),
                                          QStringLiteral("Developed by: Quillion LLC"), QStringLiteral("Uses:"));
    QTest::newRow("Russian") << true << QString::fromUtf8("Конфигуратор Vireo")
                             << aboutText(QString::fromUtf8("Утилита настройки RFID-считывателей Vireo (версия %1)"),
                                          QString::fromUtf8("Разработчик: ООО «Quillion»"),
                                          QString::fromUtf8("Стороннее ПО:"));
}

void tst_about::aboutBox()
{
    QFETCH(bool, russian);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The catalogue has to be in place before the window is built, so that the window takes its
    // texts in the row's language from the start.
    installCatalogue(russian);
    VireoConfig window;
    const QString windowTitle = window.windowTitle();
    auto *action = window.findChild<QAction *>(QStringLiteral("actionAbout"));
    QVERIFY(action);
    // Both watchers must exist before the action is triggered, because the box has come and gone
    // by the time trigger() returns.
    BoxCatcher catcher;
    ButtonProbe probe;

    action->trigger();

    QCOMPARE(catcher.boxes.size(), 1);
    const CaughtBox &box = catcher.boxes.first();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    // The outer list has one entry per box shown, the inner one an entry per button: one box with
    // a single OK button.
    QCOMPARE(probe.buttons, QList<QStringList>{QStringList{QStringLiteral("Ok")}});
    // Opening the box must leave the main window's own title alone.
    QCOMPARE(window.windowTitle(), windowTitle);
}

void tst_about::aboutQt_data()
{
    QTest::addColumn<bool>("russian");
    QTest::addColumn<QString>("title");
    QTest::newRow("English") << false << "About Qt";
    QTest::newRow("Russian") << true << QString::fromUtf8("О Qt");
}

void tst_about::aboutQt()
{
    QFETCH(bool, russian);
    QFETCH(QString, title);
    installCatalogue(russian);
    VireoConfig window;
    auto *action = window.findChild<QAction *>(QStringLiteral("actionAbout_Qt"));
    QVERIFY(action);
    BoxCatcher catcher;
    ButtonProbe probe;

    action->trigger();

    QCOMPARE(catcher.boxes.size(), 1);
    QCOMPARE(catcher.boxes.first().title, title);
    // The body is Qt's own text and differs between Qt releases, so only the name is looked for.
    QVERIFY(catcher.boxes.first().text.contains(QLatin1String("Qt")));
    QCOMPARE(probe.buttons, QList<QStringList>{QStringList{QStringLiteral("Ok")}});
}

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(tst_about)
#include "tst_about.moc"
