// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "boxcatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

// A user who reads a message box before closing it. Boxes are recorded as BoxCatcher records
// them; while the first one is open, `whileOpen` runs inside its modal event loop, where the
// program goes on receiving input and timer events, and then the box is answered with OK.
// Any later box is recorded and closed at once.
class BoxHolder : public QObject
{
public:
    explicit BoxHolder(std::function<void()> whileOpen, QObject *parent = nullptr)
        : QObject(parent), m_whileOpen(std::move(whileOpen))
    {
        qApp->installEventFilter(this);
    }
    ~BoxHolder() override
    {
        if (qApp)
            qApp->removeEventFilter(this);
    }

    QList<CaughtBox> boxes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = event->type() == QEvent::Show ? qobject_cast<QMessageBox *>(watched) : nullptr;
        if (!box)
            return false;
        boxes.append({box->icon(), box->windowTitle(), box->text(), box->standardButtons()});
        const bool first = boxes.size() == 1;
        QPointer<QMessageBox> guard(box);
        // Run from the box's own event loop, not from inside the show.
        QTimer::singleShot(0, box, [this, guard, first] {
            if (first && m_whileOpen)
                m_whileOpen();
            if (!guard)
                return;
            if (QAbstractButton *ok = guard->button(QMessageBox::Ok))
                ok->click();
            else
                guard->reject();
        });
        return false;
    }

private:
    std::function<void()> m_whileOpen;
};
