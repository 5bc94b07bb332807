// SPDX-License-Identifier: GPL-3.0-or-later
#include "painthold.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

namespace {

// Lives as an unnamed child of the held widget while the hold lasts.
class PaintHold : public QObject
{
    Q_OBJECT

public:
    explicit PaintHold(QWidget *widget) : QObject(widget), held(widget) { held->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == held && event->type() == QEvent::Paint) {
            held->removeEventFilter(this);
            // After the paint under way, which must draw the children too.
            QMetaObject::invokeMethod(
                this, [this] { held->setUpdatesEnabled(false); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *held;
};

} // namespace

void holdPaintsAfterFirstPaint(QWidget *widget)
{
    if (!widget->findChild<PaintHold *>(QString(), Qt::FindDirectChildrenOnly))
        new PaintHold(widget);
}

void releasePaints(QWidget *widget)
{
    PaintHold *hold = widget->findChild<PaintHold *>(QString(), Qt::FindDirectChildrenOnly);
    if (!hold)
        return;
    delete hold;
    widget->setUpdatesEnabled(true);
}

#include "painthold.moc"
