// SPDX-License-Identifier: GPL-3.0-or-later

// The profile parser on any bytes, and what must hold for every profile it takes: written
// back it reads as the same profile and writes as the same text, without keys it has none,
// and a plan puts each of its settings in exactly one place. Links the core alone.
//
// Input: the JSON bytes of a profile file.

#include "capabilities.h"
#include "profile.h"

#include <QByteArray>
#include <QVersionNumber>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QByteArray &json)
{
    std::fprintf(stderr, "%s\n--- input ---\n%s\n", what, json.constData());
    std::abort();
}

// One firmware of each kind: legacy, short and long format line, interface switch, keyboard combo.
const QVersionNumber firmwares[] = {
    QVersionNumber(1, 0, 0), QVersionNumber(2, 8, 3), QVersionNumber(2, 9, 6),
    QVersionNumber(3, 0, 5), QVersionNumber(3, 1, 5),
};

void checkPlans(const Profile &profile, const QByteArray &json)
{
    for (const QVersionNumber &firmware : firmwares) {
        for (const Link link : {Link::Hid, Link::CdcAt}) {
            const ProfilePlan plan = planProfile(profile.settings, firmware, link);
            Settings refused;
            for (const Refusal &r : plan.refused) {
                if (refused.testFlag(r.setting) || r.message().isEmpty())
                    fail("a refusal twice or without a message", json);
                refused |= r.setting;
            }
            if ((plan.written | plan.skipped() | refused) != profile.settings.present)
                fail("a setting of the profile went nowhere, or one from nowhere came", json);
            if ((plan.written & (plan.skipped() | refused)) || (plan.firmwareLacks & plan.linkLacks) ||
                (plan.skipped() & refused) || (plan.writeOnly & ~plan.written))
                fail("a setting in two places", json);
            const ReaderConfig applied = plan.apply(ReaderConfig());
            if (applied.present != plan.written || applied.differing(profile.settings, plan.written))
                fail("apply does not take exactly the written settings", json);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    Profile profile;
    ProfileError error;
    if (!parseProfile(json, &profile, &error)) {
        if (error.message.isEmpty())
            fail("refused without a message", json);
        return 0;
    }

    const QByteArray written = serialiseProfile(profile, true);
    Profile again;
    if (!parseProfile(written, &again, &error))
        fail(qPrintable(QStringLiteral("what we wrote does not read back: ") + error.text() + QLatin1Char('\n') +
                        QString::fromUtf8(written)),
             json);
    if (again != profile)
        fail("what we wrote reads back as another profile", json);
    if (serialiseProfile(again, true) != written)
        fail("the written text changes on a second round", json);

    Profile keyless;
    if (!parseProfile(serialiseProfile(profile, false), &keyless, &error) || keyless.hasKeys())
        fail("the profile without keys does not read back keyless", json);
    keyless.settings.present |= profile.settings.present & Settings(keySettingsMask);
    if (keyless.settings.differing(profile.settings, ~Settings(keySettingsMask)))
        fail("leaving the keys out changed other settings", json);

    checkPlans(profile, json);
    return 0;
}
