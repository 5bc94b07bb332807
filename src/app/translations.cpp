// SPDX-License-Identifier: GPL-3.0-or-later

#include "translations.h"
#include "appinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <memory>

bool isPlainLanguageCode(const QString &language)
{
    if (language.isEmpty())
        return false;
    for (const QChar c : language) {
        const char16_t u = c.unicode();
        const bool plain =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!plain)
            return false;
    }
    return true;
}

namespace {

QString storedLanguage(QSettings *settings)
{
    const QString systemName = QLocale::system().name();
    QString language;
    if (settings) {
        language = settings->value(QLatin1String(AppInfo::languageKey), systemName).toString();
    } else {
        QSettings store(QCoreApplication::organizationName(), QCoreApplication::applicationName());
        language = store.value(QLatin1String(AppInfo::languageKey), systemName).toString();
    }
    return language.isEmpty() ? systemName : language;
}

// Loads and installs one catalogue; a catalogue that does not load is dropped quietly.
void installCatalogue(QList<QTranslator *> &installed, const QString &fileName, const QString &directory)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(fileName, directory))
        return;
    QCoreApplication::installTranslator(translator.get());
    installed.append(translator.release());
}

} // namespace

QString qtTranslationsPath()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

QList<QTranslator *> installTranslators(QSettings *settings, const QString &folder)
{
    QList<QTranslator *> installed;
    const QString language = storedLanguage(settings);
    // Path separators, dots or wildcards would let the value pick files outside
    // the catalogues; such a value keeps the built-in English.
    if (!isPlainLanguageCode(language))
        return installed;

    installCatalogue(installed, QLatin1String("qt_") + language, qtTranslationsPath());

    const QString code = language.split(QLatin1Char('_'), Qt::KeepEmptyParts, Qt::CaseSensitive).first();
    // The catalogue is the first entry, by name ignoring case, that matches "*_<code>*.qm" ignoring
    // case. Matched by hand: a name filter would compile a regular expression, and load its JIT
    // compiler, at every start just for this short folder.
    const QString marker = QLatin1Char('_') + code;
    const QLatin1String suffix(".qm");
    const QStringList entries = QDir(QStringLiteral(":/%1/").arg(folder)).entryList();
    for (const QString &entry : entries) {
        if (entry.endsWith(suffix, Qt::CaseInsensitive) &&
            QStringView(entry).left(entry.size() - suffix.size()).contains(marker, Qt::CaseInsensitive)) {
            // Only the first match counts: one program catalogue per language.
            installCatalogue(installed, QStringLiteral(":/%1/%2").arg(folder, entry), QString());
            break;
        }
    }
    return installed;
}
