// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerconfig.h"

#include "settingtable.h"

namespace {

// Copies one setting's value (not its presence) from `from` to `to`.
void copyValue(ReaderConfig &to, const ReaderConfig &from, Setting setting)
{
    const SettingRow &row = settingRow(setting);
    // A row's pointers select fields of ReaderConfig and are null where the setting has no field
    // of that kind, so each one is tested on its own and a setting may fill more than one field.
    if (row.flag)
        to.*row.flag = from.*row.flag;
    if (row.number)
        to.*row.number = from.*row.number;
    if (row.text)
        to.*row.text = from.*row.text;
    if (row.choices)
        row.choices->set(to, row.choices->get(from));
}

// Compares values only; presence is left to the caller. A null pointer in the row counts as equal.
bool sameValue(const ReaderConfig &a, const ReaderConfig &b, Setting setting)
{
    const SettingRow &row = settingRow(setting);
    // Hex digits compare without regard to case.
    const Qt::CaseSensitivity textCase = row.kind == ValueKind::Key ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return (!row.flag || a.*row.flag == b.*row.flag) && (!row.number || a.*row.number == b.*row.number) &&
           (!row.text || (a.*row.text).compare(b.*row.text, textCase) == 0) &&
           (!row.choices || row.choices->get(a) == row.choices->get(b));
}

} // namespace

const Setting *allSettingsBegin()
{
    return shownOrderBegin();
}

const Setting *allSettingsEnd()
{
    return shownOrderEnd();
}

Settings allSettings()
{
    // Built from the table on the first call, then reused.
    static const Settings all = [] {
        Settings set;
        for (const SettingRow *row = settingRowsBegin(); row != settingRowsEnd(); ++row)
            set |= row->setting;
        return set;
    }();
    return all;
}

ReaderConfig ReaderConfig::overlaid(const ReaderConfig &top) const
{
    // Settings absent from `top` keep this side's value and presence: Led and gain 20 overlaid
    // with gain 30 give Led and gain 30.
    ReaderConfig result = *this;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (top.has(*s)) {
            copyValue(result, top, *s);
            result.mark(*s);
        }
    }
    return result;
}

Settings ReaderConfig::differing(const ReaderConfig &other, Settings among) const
{
    Settings result;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (!among.testFlag(*s) || (!has(*s) && !other.has(*s)))
            continue;
        // Presence is compared first, since an absent setting still holds a default: a present
        // gain of 0 differs from an absent one although both fields read 0.
        if (has(*s) != other.has(*s) || !sameValue(*this, other, *s))
            result |= *s;
    }
    return result;
}

QString settingName(Setting setting)
{
    return QLatin1String(settingRow(setting).name);
}
