// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "profile.h"
#include "readerconfig.h"
#include "settingtable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// A configuration or profile as a failing QCOMPARE prints it: the profile's JSON of what is
// present (keys included), on one line, so that both sides can be read against each other.
// Found by QTest through argument-dependent lookup.

inline char *toString(const Profile &profile)
{
    const QByteArray json = QJsonDocument::fromJson(serialiseProfile(profile, true)).toJson(QJsonDocument::Compact);
    return qstrdup(json.constData());
}

inline char *toString(const ReaderConfig &config)
{
    Profile profile;
    profile.settings = config;
    const QJsonObject settings =
        QJsonDocument::fromJson(serialiseProfile(profile, true)).object().value(QStringLiteral("settings")).toObject();
    return qstrdup(QJsonDocument(settings).toJson(QJsonDocument::Compact).constData());
}

// The settings a configuration carries, in the form's order: "Led=1 Gain=41 ClassicKey=A:...",
// each value as a profile writes it (switches as 1 and 0).
inline QString describeSettings(const ReaderConfig &config)
{
    QStringList parts;
    for (const Setting *s = allSettingsBegin(); s != allSettingsEnd(); ++s) {
        if (!config.has(*s))
            continue;
        const QJsonValue value = settingValue(config, *s);
        const QString text = value.isBool()     ? QString(value.toBool() ? "1" : "0")
                             : value.isDouble() ? QString::number(value.toInt())
                                                : value.toString();
        parts << settingName(*s) + QLatin1Char('=') + text;
    }
    return parts.join(QLatin1Char(' '));
}
