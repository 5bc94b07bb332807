// SPDX-License-Identifier: GPL-3.0-or-later

// The codepoints list parser of the icon font: any bytes as the list. Checks
// what must hold for any list, beyond not crashing.
//
// Input: the list itself.

#include "fuzzapp.h"
#include "qmaterialicon.h"

#include <QBuffer>
#include <QHash>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    QHash<QString, uint> map;
    QMaterialIcon::parseCodepoints(file, map);

    // A name is a non-empty part of a line split at blanks (other white space may stay in
    // it); there are no more names than lines.
    if (map.size() > bytes.count('\n') + 1) {
        std::fprintf(stderr, "%d names from %d lines\n", map.size(), bytes.count('\n') + 1);
        std::abort();
    }
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString &name = it.key();
        if (name.isEmpty() || name.contains(QLatin1Char(' '))) {
            std::fprintf(stderr, "bad name \"%s\"\n", qPrintable(name));
            std::abort();
        }
    }
    // The look-up in place agrees with the map; a few names keep each input quick.
    int checked = 0;
    for (auto it = map.constBegin(); it != map.constEnd() && checked < 4; ++it, ++checked) {
        uint codepoint = 0;
        if (!QMaterialIcon::findCodepoint(bytes, it.key(), &codepoint) || codepoint != it.value()) {
            std::fprintf(stderr, "look-up of \"%s\" differs from the map\n", qPrintable(it.key()));
            std::abort();
        }
    }
    return 0;
}
