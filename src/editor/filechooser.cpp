// SPDX-License-Identifier: GPL-3.0-or-later
#include "filechooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace {

// Picks a file through one replaceable dialog function and keeps the folder of the last choice in
// the settings. chooseFile reads that folder, falls back to the home directory, and passes it to
// the installed function or, when that is empty, to the standard Qt dialog. The installed function
// lives in a function-local static, so setFileDialog changes it for later requests from the whole
// process.
QString standardDialog(QWidget *parent, const FileRequest &request, const QString &start)
{
    QFileDialog dialog(parent, request.caption, start, request.filter);
    const bool save = request.mode == FileRequest::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (save && !request.suggestedName.isEmpty())
        dialog.selectFile(request.suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

FileDialog &currentDialog()
{
    static FileDialog dialog;
    return dialog;
}

} // namespace

QString chooseFile(QWidget *parent, const FileRequest &request)
{
    QSettings settings;
    QString folder = settings.value(QLatin1String(lastFolderKey)).toString();
    // A folder removed since is no place to start.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const FileDialog &dialog = currentDialog();
    const QString chosen = dialog ? dialog(parent, request, folder) : standardDialog(parent, request, folder);
    // A cancel gives an empty path and leaves the remembered folder as it was. Choosing
    // /data/a/b.json stores /data/a.
    if (!chosen.isEmpty())
        settings.setValue(QLatin1String(lastFolderKey), QFileInfo(chosen).absolutePath());
    return chosen;
}

void setFileDialog(FileDialog dialog)
{
    currentDialog() = std::move(dialog);
}
