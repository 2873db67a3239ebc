/*
 * Looks up the words for Back and Copy in Qt's own qtbase translations and falls back to English.
 * A call goes through keyName() to baseTranslation(), which maps the locale name and keeps the
 * translator in a function-local hash. That hash is shared by all calls without a lock, so they
 * must not run on several threads at once.
 */
#include "toolkittexts.h"

#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace toolkittexts {

namespace {

// Qt names its translations by its own locale names: Traditional Chinese is Taiwan's,
// Simplified Chinese the mainland's, Portuguese Brazil's.
QString qtLocaleName(const QString &localeCode)
{
    if (localeCode == QLatin1String("zh"))
        return QStringLiteral("zh_TW");
    if (localeCode == QLatin1String("zh_SG"))
        return QStringLiteral("zh_CN");
    if (localeCode == QLatin1String("pt"))
        return QStringLiteral("pt_BR");
    return localeCode;
}

// The toolkit's base translation for the locale, loaded once; null when Qt has none.
const QTranslator *baseTranslation(const QString &localeCode)
{
    static QHash<QString, std::shared_ptr<QTranslator>> loaded;
    const QString name = qtLocaleName(localeCode);
    // A null entry counts as found too, so a locale without a translation is not searched for on
    // disk again.
    if (auto it = loaded.constFind(name); it != loaded.cend())
        return it->get();
    auto translator = std::make_shared<QTranslator>();
    if (name.isEmpty() || name == QLatin1String("en")
        || !translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        translator.reset();
    loaded.insert(name, translator);
    return translator.get();
}

QString keyName(const QString &localeCode, const char *english)
{
    if (const QTranslator *t = baseTranslation(localeCode)) {
        const QString text = t->translate("QShortcut", english);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromLatin1(english);
}

} // namespace

QString back(const QString &localeCode)
{
    return keyName(localeCode, "Back");
}

QString copy(const QString &localeCode)
{
    return keyName(localeCode, "Copy");
}

QString copyName(const QString &localeCode, const QString &label)
{
    QString shown = label.trimmed();
    // 0xFF1A is the full-width colon. Trimming after each cut reduces "Code : :" to "Code"; a
    // label of nothing but colons ends empty and leaves the action alone.
    while (shown.endsWith(QLatin1Char(':')) || shown.endsWith(QChar(0xFF1A)))
        shown = shown.chopped(1).trimmed();
    const QString action = copy(localeCode);
    return shown.isEmpty() ? action : action + QStringLiteral(" \u00B7 ") + shown;
}

} // namespace toolkittexts
