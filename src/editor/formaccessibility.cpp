// SPDX-License-Identifier: GPL-3.0-or-later

#include "formaccessibility.h"

#include "ui_vireoconfig.h"
#include "vireoconfig.h"

#include <QAccessibleWidget>

namespace {

// The label's words without the colon that ends them.
QString words(const QString &label)
{
    // Only one colon at the very end goes: "Gain:" becomes "Gain", while an empty label or one
    // without a colon comes back unchanged.
    return label.endsWith(QLatin1Char(':')) ? label.chopped(1) : label;
}

void name(QWidget *control, const QString &name, const QString &description = QString())
{
    // Both texts are set on each call, so leaving out the description clears one set earlier.
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

void labelled(QLabel *label, QWidget *control, const QString &description = QString())
{
    label->setBuddy(control);
    // The name is a copy of the label's words at this moment; a later change to the label does not
    // reach it.
    name(control, words(label->text()), description);
}

// Each button of a row under one label, named by the label and its own text.
void inRow(const QLabel *label, std::initializer_list<QAbstractButton *> buttons)
{
    for (QAbstractButton *button : buttons)
        name(button, QStringLiteral("%1: %2").arg(words(label->text()), words(button->text())));
}

// "Receiver gain, from 18 to 48": what the spin box holds and its range.
QString ranged(const QString &what, const QSpinBox *spin)
{
    return VireoConfig::tr("%1, from %2 to %3").arg(what).arg(spin->minimum()).arg(spin->maximum());
}

QString digits(int count)
{
    return VireoConfig::tr("%1 hexadecimal digits").arg(count);
}

class ComboBoxAccessibility : public QAccessibleWidget
{
public:
    explicit ComboBoxAccessibility(QWidget *combo) : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        // Objects connected to activated(int) are then reported as controlled by the combo box.
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    QString text(QAccessible::Text t) const override
    {
        const auto *combo = static_cast<const QComboBox *>(widget());
        switch (t) {
        case QAccessible::Name:
            // A combo box that was given no name still says its current choice rather than
            // nothing.
            return combo->accessibleName().isEmpty() ? combo->currentText() : combo->accessibleName();
        case QAccessible::Value:
            return combo->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // Pressing opens the list just as the menu action does; other actions, such as taking the
        // focus, stay with the base class.
        if (action == showMenuAction() || action == pressAction())
            static_cast<QComboBox *>(widget())->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *comboBoxFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's own class name and then those of its base classes, so a subclass
    // of QComboBox can end up here too.
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new ComboBoxAccessibility(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

// Copies titles, spin box limits and digit counts into fixed texts, so it has to run after
// setUpFormFields() has sized the key fields and after the limits are final. Otherwise the
// descriptions would go on giving the old numbers.
void nameFormControls(Ui::VireoConfig &f)
{
    inRow(f.label_7, {f.ledCheck, f.buzzCheck});
    inRow(f.label_5, {f.emCheck, f.hfCheck});
    labelled(f.label_2, f.gainSpin, ranged(VireoConfig::tr("Receiver gain"), f.gainSpin));
    labelled(f.label_8, f.scanCombo);
    labelled(f.label, f.intervalSpin, ranged(VireoConfig::tr("Milliseconds between scans"), f.intervalSpin));
    labelled(f.label_6, f.ifaceCombo);

    name(f.keyARadio, VireoConfig::tr("Key A"));
    name(f.keyBRadio, VireoConfig::tr("Key B"));
    name(f.keyEdit, f.keyGroup->title(), digits(f.keyEdit->digitCount()));
    name(f.ulevEdit, f.ulevGroup->title(), digits(f.ulevEdit->digitCount()));
    name(f.keyplusEdit, f.plusBox->title(), digits(f.keyplusEdit->digitCount()));

    inRow(f.label_3, {f.uidRadio, f.blockRadio});
    // The description carries the wording and the range, because the name alone does not say which
    // values are accepted.
    name(f.blockSpin, VireoConfig::tr("Block number"),
         ranged(VireoConfig::tr("The card's data block to output"), f.blockSpin));
    labelled(f.label_4, f.fmtEdit, VireoConfig::tr("What the reader types for each card"));
}

void installComboBoxAccessibility()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(comboBoxFactory);
    installed = true;
}
