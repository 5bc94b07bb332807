// SPDX-License-Identifier: GPL-3.0-or-later

#include "announcementlabel.h"

#include <QAccessibleWidget>

namespace {

// Reports a label to screen readers as a notification whose name is the text on display. The
// factory builds this accessible object for AnnouncementLabel widgets alone, and announce() sets
// the text before it sends the name change, so a client that asks back hears the new words.
class AnnouncementAccessibility : public QAccessibleWidget
{
public:
    explicit AnnouncementAccessibility(QWidget *label) : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *announcementFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("AnnouncementLabel") && object && object->isWidgetType())
        return new AnnouncementAccessibility(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

AnnouncementLabel::AnnouncementLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void AnnouncementLabel::announce(const QString &text)
{
    setText(text);
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
}

void installAnnouncementAccessibility()
{
    // The flag outlives the call, so calling again does not register the factory a second time.
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(announcementFactory);
    installed = true;
}
