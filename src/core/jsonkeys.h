// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// Finds a member name given twice in one JSON object. QJsonDocument keeps one of the two
// without a word, which would make a profile's "gain": 20 ... "gain": 40 mean whichever it
// keeps; and Qt 5.15's parser leaks when the first of the two holds an object. So the text
// is scanned before it is parsed. Returns false when there is none, or when the text stops
// being JSON before one is found (the parser then says why); otherwise true with the JSON
// path of the second ("settings.scanning.mode", "a.list[2].name").
bool findDuplicateKey(const QByteArray &json, QString *path);
