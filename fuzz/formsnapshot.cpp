// SPDX-License-Identifier: GPL-3.0-or-later

#include "formsnapshot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>

// Records the state of a widget tree so that restore() can put the same widgets back later, as
// often as needed. The constructor makes one entry per widget, root first, and the widget's class
// decides which fields are filled; restore() walks the entries in that order with the same chain
// of casts, so a class added to one must be added to the other. Signals are not blocked, so
// connected slots run during a restore.
FormSnapshot::FormSnapshot(QWidget *root)
{
    // Parents come before their children, so enabled flags are put back top down.
    QList<QWidget *> widgets{root};
    widgets += root->findChildren<QWidget *>();
    for (QWidget *w : qAsConst(widgets)) {
        Entry e;
        e.widget = w;
        // This flag is also set on a widget that is disabled only through its parent.
        e.enabled = !w->testAttribute(Qt::WA_Disabled);
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            e.checked = button->isChecked();
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            e.checked = group->isChecked();
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            e.value = spin->value();
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // An index means something only with its list, so the item texts are kept too; item
            // data is not.
            for (int i = 0; i < combo->count(); ++i)
                e.items << combo->itemText(i);
            e.value = combo->currentIndex();
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            e.text = edit->text();
        } else if (auto *stack = qobject_cast<QStackedWidget *>(w)) {
            e.value = stack->currentIndex();
        }
        entries.append(e);
    }
}

void FormSnapshot::restore() const
{
    for (const Entry &e : entries) {
        QWidget *w = e.widget;
        // An entry whose widget pointer is null is passed over.
        if (!w)
            continue;
        w->setEnabled(e.enabled);
        // If A was checked and B is now, A's entry checks A and Qt clears B.
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // Radio buttons of one group are set by their checked member.
            if (button->isCheckable() && (e.checked || !button->autoExclusive()))
                button->setChecked(e.checked);
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            if (group->isCheckable())
                group->setChecked(e.checked);
        } else if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            spin->setValue(e.value);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            // Rebuilt only when the texts differ, since clear() also discards item data.
            if (items != e.items) {
                combo->clear();
                combo->addItems(e.items);
            }
            // Comes after the rebuild, which moves the index itself; -1 restores an empty
            // selection.
            combo->setCurrentIndex(e.value);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // setText() moves the cursor and drops the undo history even for equal text.
            if (edit->text() != e.text)
                edit->setText(e.text);
        } else if (auto *stack = qobject_cast<QStackedWidget *>(w)) {
            stack->setCurrentIndex(e.value);
        }
    }
}
