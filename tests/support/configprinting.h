// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "profile.h"
#include "readerconfig.h"

#include <QJsonDocument>
#include <QJsonObject>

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
