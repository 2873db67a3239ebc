/*
 * Holds the fixed table that pairs each language tag with the language's own name, and looks a
 * name up by its tag. The table is built on the first call and shared from then on, so the
 * returned reference stays valid for later callers until the program ends.
 */
#include "languagenames.h"

const QList<LanguageName> &appLanguageNames()
{
    // The tags are lookup keys and must be unique, since a search stops at the first match.
    // Chinese takes two rows, "zh" and "zh_SG", each with its own script.
    static const QList<LanguageName> names = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("fil"), QStringLiteral("Filipino")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
        {QStringLiteral("jv"), QStringLiteral("Basa Jawa")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("tr"), QStringLiteral("Türkçe")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
        {QStringLiteral("zh"), QStringLiteral("繁體中文")},
        {QStringLiteral("zh_SG"), QStringLiteral("简体中文(新加坡)")},
        {QStringLiteral("bn"), QStringLiteral("বাংলা")},
        {QStringLiteral("my"), QStringLiteral("မြန်မာ")},
        {QStringLiteral("km"), QStringLiteral("ភាសាខ្មែរ")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("ta"), QStringLiteral("தமிழ்")},
        {QStringLiteral("te"), QStringLiteral("తెలుగు")},
        {QStringLiteral("th"), QStringLiteral("ไทย")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("fa"), QStringLiteral("فارسی")},
        {QStringLiteral("ur"), QStringLiteral("اردو")},
    };
    return names;
}

QString languageNativeName(const QString &tag)
{
    for (const LanguageName &name : appLanguageNames()) {
        // The whole tag must match, with no canonical form and no fallback to the bare language:
        // "zh_SG" is found, while "zh-SG", "in" and "en_US" give the empty text.
        if (name.tag == tag)
            return name.nativeName;
    }
    return {};
}
