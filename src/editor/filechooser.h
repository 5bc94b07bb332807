// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The file dialogs of the File and Help menus: the standard ones, opening in the folder the
// user last chose a file in.

struct FileRequest
{
    enum Mode { Open, Save };
    Mode mode = Open;
    QString caption;
    QString filter;        // "Profiles (*.json)"
    QString defaultSuffix; // added to a name typed without one when saving
    QString suggestedName; // offered when saving
};

// The dialog itself: returns the chosen file, or an empty string when the user cancels.
// `start` is the folder, or the suggested file in it, to open at.
using FileDialog = std::function<QString(QWidget *parent, const FileRequest &request, const QString &start)>;

// Asks for a file; remembers its folder for the next request.
QString chooseFile(QWidget *parent, const FileRequest &request);

// Replaces the dialog (tests drive their own); an empty function brings back the standard one.
void setFileDialog(FileDialog dialog);

// The settings key that holds the last folder.
inline constexpr char lastFolderKey[] = "UI/LastFolder";
