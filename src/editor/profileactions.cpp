// SPDX-License-Identifier: GPL-3.0-or-later
#include "profileactions.h"

#include "appinfo.h"
#include "capabilities.h"
#include "filechooser.h"
#include "formbinding.h"
#include "plainbox.h"
#include "privatefile.h"
#include "profile.h"
#include "regularfile.h"
#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace {

// Moves reader settings between the form and profile files. Saving gathers the form's values,
// limits them to what the connected reader supports, and parses the resulting text back before it
// is written. Opening parses a file, has it sorted against the same firmware and link, fills the
// form with what fits and reports the rest in one message. Both menu actions are enabled and
// disabled with the tool bar, which an event filter watches.
constexpr char profileSuffix[] = "json";
constexpr char suggestedProfileName[] = "reader-profile.json";

// One line per setting, in the form's order, each label once.
QString settingList(Settings settings)
{
    // Gain, HostInterface and KeyboardOutput together give two lines, Gain and Interface, because
    // the second "Interface" is skipped. An empty set would still give a lone bullet, so callers
    // test the set first.
    QStringList labels;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (settings.testFlag(*s) && !labels.contains(settingLabel(*s)))
            labels << settingLabel(*s);
    }
    return QStringLiteral("\u2022 ") + labels.join(QStringLiteral("\n\u2022 "));
}

// Every transport other than Hid counts as CdcAt.
Link linkOf(const VireoConfig &window)
{
    return window.linkTransport() == VireoConfig::Hid ? Link::Hid : Link::CdcAt;
}

// What this reader has on this link: what Write sends, write-only settings included.
Settings readerSettings(const VireoConfig &window)
{
    Settings has;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (carries(*s, window.firmware(), linkOf(window)))
            has |= *s;
    }
    return has;
}

// Values the window's own Write check stops with a message; the others are not put in the form.
bool caughtAtWrite(RefusalReason reason)
{
    // open() puts values refused for these two reasons into the form anyway, so the user can see
    // and correct the format line there.
    return reason == RefusalReason::FormatLineTooLong || reason == RefusalReason::FormatLineOutsideLatin1;
}

// Serves both directions. The standard dialog uses the suggested name only when saving, so setting
// it for Open does no harm.
FileRequest profileRequest(FileRequest::Mode mode, const QString &caption)
{
    FileRequest request;
    request.mode = mode;
    request.caption = caption;
    request.filter = VireoConfig::tr("Profiles (*.json)");
    request.defaultSuffix = QLatin1String(profileSuffix);
    request.suggestedName = QLatin1String(suggestedProfileName);
    return request;
}

} // namespace

ProfileActions::ProfileActions(VireoConfig *window, Ui::VireoConfig &form)
    : QObject(window), window(window), form(form), openAction(new QAction(VireoConfig::tr("Open Profile..."), window)),
      saveAction(new QAction(VireoConfig::tr("Save Profile..."), window)), toolBar(form.mainToolBar)
{
    openAction->setObjectName(QStringLiteral("actionOpenProfile"));
    saveAction->setObjectName(QStringLiteral("actionSaveProfile"));
    openAction->setShortcut(QKeySequence::Open);
    saveAction->setShortcut(QKeySequence::Save);
    form.menuFile->insertAction(form.actionExit, openAction);
    form.menuFile->insertAction(form.actionExit, saveAction);
    form.menuFile->insertSeparator(form.actionExit);
    connect(openAction, &QAction::triggered, this, &ProfileActions::open);
    connect(saveAction, &QAction::triggered, this, &ProfileActions::save);

    // The tool bar is enabled exactly while the form holds a configuration read from the reader
    // and no exchange runs: the profile actions follow it.
    toolBar->installEventFilter(this);
    followToolBar();
}

// Only observes: the base implementation returns false, so the tool bar still receives the event.
// The toolBar member exists so that the comparison needs no access to the form.
bool ProfileActions::eventFilter(QObject *watched, QEvent *event)
{
    // The form record is gone while the window's children are torn down, and the tool bar
    // still hears of actions leaving it then: nothing here may reach through the form.
    if (event->type() == QEvent::EnabledChange && watched == toolBar)
        followToolBar();
    return QObject::eventFilter(watched, event);
}

void ProfileActions::followToolBar()
{
    // isEnabled() is also false while a parent widget is disabled, so disabling the whole window
    // turns the actions off too.
    const bool ready = toolBar->isEnabled();
    openAction->setEnabled(ready);
    saveAction->setEnabled(ready);
}

void ProfileActions::save()
{
    const QString title = VireoConfig::tr("Save Profile");
    const QString path = chooseFile(window, profileRequest(FileRequest::Save, title));
    if (path.isEmpty())
        return;

    Profile profile;
    profile.settings = configFromForm(form);
    profile.settings.present = readerSettings(*window);
    profile.source = profileSource(
        linkOf(*window), window->readerSerial(), window->firmwareText(),
        QStringLiteral("%1 %2").arg(QCoreApplication::applicationName().toLower(), QLatin1String(AppInfo::version)));

    bool includeKeys = false;
    if (profile.settings.present & Settings(keySettingsMask)) {
        // Escape, or closing the box, is no answer: nothing is saved.
        const int answer =
            QMessageBox::question(window, title, VireoConfig::tr("Include the Mifare keys in the profile?"),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No)
            return;
        includeKeys = answer == QMessageBox::Yes;
    }

    const QByteArray json = serialiseProfile(profile, includeKeys);
    // A value no profile can carry (a key typed half-way) would make a file nobody can open.
    Profile check;
    ProfileError error;
    if (!parseProfile(json, &check, &error)) {
        showPlainBox(window, QMessageBox::Warning, title,
                     VireoConfig::tr("The form holds a value a profile cannot carry: %1").arg(error.text()));
        return;
    }
    QString failure;
    if (!writePrivateFile(path, json, &failure)) {
        showPlainBox(window, QMessageBox::Warning, title,
                     VireoConfig::tr("The file %1 cannot be written: %2").arg(QDir::toNativeSeparators(path), failure));
    }
}

void ProfileActions::open()
{
    const QString title = VireoConfig::tr("Open Profile");
    const QString path = chooseFile(window, profileRequest(FileRequest::Open, title));
    if (path.isEmpty())
        return;
    const QString shownPath = QDir::toNativeSeparators(path);

    QByteArray content;
    QString failure;
    int mode = -1;
    if (!readRegularFile(path, maxProfileBytes, &content, &failure, &mode)) {
        showPlainBox(window, QMessageBox::Warning, title,
                     VireoConfig::tr("The file %1 cannot be read: %2").arg(shownPath, failure));
        return;
    }
    Profile profile;
    ProfileError error;
    if (!parseProfile(content, &profile, &error)) {
        showPlainBox(window, QMessageBox::Warning, title,
                     VireoConfig::tr("%1 is not a valid profile: %2").arg(shownPath, error.text()));
        return;
    }

    const ProfilePlan plan = planProfile(profile.settings, window->firmware(), linkOf(*window));
    Settings shown = plan.written;
    Settings notTaken;
    for (const Refusal &refusal : plan.refused)
        (caughtAtWrite(refusal.reason) ? shown : notTaken) |= refusal.setting;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (shown.testFlag(*s))
            applyToForm(*s, profile.settings, form);
    }

    QStringList paragraphs;
    if (plan.skipped())
        paragraphs << VireoConfig::tr("The device does not have these settings of the profile:\n%1")
                          .arg(settingList(plan.skipped()));
    if (notTaken)
        paragraphs
            << VireoConfig::tr("The device cannot take these values of the profile:\n%1").arg(settingList(notTaken));
    // Keys are secrets: a file others may read is worth a word, though it is the user's to fix.
    if (!keyFileModeWarning(path, mode, profile).isEmpty())
        paragraphs << VireoConfig::tr("The profile holds reader keys, yet other users may read %1 (mode %2).")
                          .arg(shownPath)
                          .arg(mode, 4, 8, QLatin1Char('0'));
    if (!paragraphs.isEmpty())
        showPlainBox(window, QMessageBox::Information, title, paragraphs.join(QStringLiteral("\n\n")));
}
