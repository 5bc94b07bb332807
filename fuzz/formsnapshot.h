// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

// The state of every input widget under a root (enabled flag, check state,
// value, selection, items, text, page), taken once and put back before each
// fuzz input, so that one input's run does not depend on the ones before it.
class FormSnapshot
{
public:
    explicit FormSnapshot(QWidget *root);
    void restore() const;

private:
    struct Entry
    {
        QPointer<QWidget> widget;
        bool enabled = true;
        bool checked = false;
        int value = 0;
        QStringList items;
        QString text;
    };
    QList<Entry> entries;
};
