// SPDX-License-Identifier: GPL-3.0-or-later

// The two version-text rules: the HID version answer's text and the CDC-AT
// identification line to a firmware version, and every rule that follows from
// a version. Checks what must hold for any text, beyond not crashing.
//
// Input: [rule] text...
//   rule  even: the HID rule on the text, odd: the CDC-AT rule on the line
//   text  Latin-1, as both protocols decode it

#include "capabilities.h"
#include "fuzzapp.h"

#include <QString>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &text, const QVersionNumber &version)
{
    std::fprintf(stderr, "%s: text \"%s\" gave %s\n", what, qPrintable(text), qPrintable(version.toString()));
    std::abort();
}

// A version the rules can yield: one digit each for major and minor, a model
// number 0-6 whose newer models (4-6) come only with 2.9 and later.
void checkVersion(const QString &text, const QVersionNumber &version)
{
    if (version.segmentCount() != 3)
        fail("not three segments", text, version);
    const int major = version.majorVersion();
    const int minor = version.minorVersion();
    const int model = version.microVersion();
    if (major < 0 || major > 9 || minor < 0 || minor > 9 || model < 0 || model > 6)
        fail("segment out of range", text, version);
    const bool newer = major > 2 || (major == 2 && minor == 9);
    if (model >= 4 && !newer)
        fail("newer model on older firmware", text, version);

    // Every rule answers for every flag, known or not.
    int flags = 0;
    for (int bit = 0; bit < 32; ++bit) {
        const int flag = int(1u << bit);
        if (hasCapability(version, Capability(flag)))
            flags |= flag;
        if (hasCapabilities(version, flag) != hasCapability(version, Capability(flag)))
            fail("single-flag set disagrees with the flag", text, version);
    }
    if (flags != 0 && !hasCapabilities(version, flags))
        fail("the reader's own flags do not hold together", text, version);
    const int longest = maxFormatLength(version);
    if (longest != 32 && longest != 58)
        fail("format line limit", text, version);
    if (isLegacyFormat(version) && !(major == 1 && minor <= 1))
        fail("legacy format outside 1.0 and 1.1", text, version);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzApp::instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return -1;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if ((data[0] & 1) == 0) {
        checkVersion(text, firmwareFromHidText(text));
        return 0;
    }
    QVersionNumber version;
    QString found;
    if (!firmwareFromCdcLine(text, &version, &found))
        return 0;
    checkVersion(text, version);
    // The text is the line from the version on: digit, point, digit, model letter.
    if (!text.endsWith(found) || found.size() < 4 || !found.at(0).isDigit() || found.at(1) != QLatin1Char('.') ||
        !found.at(2).isDigit() || !QStringLiteral("Fmne").contains(found.at(3)))
        fail("version text", text, version);
    if (found.at(0).digitValue() != version.majorVersion() || found.at(2).digitValue() != version.minorVersion())
        fail("version differs from its text", text, version);
    return 0;
}
