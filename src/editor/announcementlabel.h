// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLabel>

// A place in the status bar that keeps the last result or card after the status message is gone,
// and that screen readers speak: its accessible role is a notification, and each new text is
// announced. Reader text is shown as plain text, never as markup.
class AnnouncementLabel : public QLabel
{
    Q_OBJECT

public:
    explicit AnnouncementLabel(QWidget *parent = nullptr);

    void announce(const QString &text);
};

// Gives AnnouncementLabel its notification role; installed once, before the first one exists.
void installAnnouncementAccessibility();
