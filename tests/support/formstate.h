// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <QWidget>

// Every setting control of a window by object name: its value, with "/d" when it is disabled.
// Two windows that read readers with the same settings show the same map.
inline QMap<QString, QString> formState(const QWidget &window)
{
    QMap<QString, QString> state;
    const auto add = [&state](const QWidget *w, const QString &value) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            return;
        state.insert(w->objectName(), value + (w->isEnabled() ? QString() : QStringLiteral("/d")));
    };
    for (const QCheckBox *w : window.findChildren<QCheckBox *>())
        add(w, QString::number(w->isChecked()));
    for (const QRadioButton *w : window.findChildren<QRadioButton *>())
        add(w, QString::number(w->isChecked()));
    for (const QSpinBox *w : window.findChildren<QSpinBox *>())
        add(w, QString::number(w->value()));
    for (const QComboBox *w : window.findChildren<QComboBox *>())
        add(w, w->currentText());
    for (const QLineEdit *w : window.findChildren<QLineEdit *>())
        add(w, w->text());
    return state;
}
