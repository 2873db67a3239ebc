/*
 * Chooses which of up to six plural texts fits a count. An exact 0, 1 or 2 that has its own form
 * wins; other counts go to ICU's rule set for the locale, whose keyword becomes a category that
 * selects a form, with `other` as the fallback. Rule sets sit in a static map without a lock, so
 * calls must come from one thread.
 */
#include "pluralrules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <QHash>

#include <limits>
#include <memory>

namespace {

PluralCategory categoryOf(const icu::UnicodeString &keyword)
{
    if (keyword == u"zero")
        return PluralCategory::Zero;
    if (keyword == u"one")
        return PluralCategory::One;
    if (keyword == u"two")
        return PluralCategory::Two;
    if (keyword == u"few")
        return PluralCategory::Few;
    if (keyword == u"many")
        return PluralCategory::Many;
    return PluralCategory::Other;
}

// One rule set per locale code, made on first use; the 27 codes bound its size.
const icu::PluralRules *rulesFor(QStringView localeCode)
{
    static QHash<QString, std::shared_ptr<icu::PluralRules>> cache;
    const QString key = localeCode.toString();
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(key.toLatin1().constData());
    std::shared_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status))
        rules.reset();
    // A failed lookup is stored as null too, so it is not tried again and cldrPluralCategory
    // answers Other for that code. Entries are not removed, so the returned raw pointer stays
    // valid.
    cache.insert(key, rules);
    return rules.get();
}

} // namespace

PluralCategory cldrPluralCategory(QStringView localeCode, qint64 n)
{
    const icu::PluralRules *rules = rulesFor(localeCode);
    if (!rules)
        return PluralCategory::Other;
    if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return categoryOf(rules->select(static_cast<int32_t>(n)));
    return categoryOf(rules->select(static_cast<double>(n)));
}

QStringView choosePluralForm(const PluralForms &forms, QStringView localeCode, qint64 count)
{
    enum { Zero, One, Two, Few, Many, Other };
    const QStringView other = forms[Other].value_or(QStringView());
    if (count < 0)
        return other;
    // The exact form wins over the category: English 0 is Other to ICU, yet takes the zero form
    // when there is one.
    if (count == 0 && forms[Zero])
        return *forms[Zero];
    if (count == 1 && forms[One])
        return *forms[One];
    if (count == 2 && forms[Two])
        return *forms[Two];
    auto pick = [&](int form) { return forms[form].value_or(other); };
    switch (cldrPluralCategory(localeCode, count)) {
    case PluralCategory::Zero:
        return pick(Zero);
    case PluralCategory::One:
        return pick(One);
    case PluralCategory::Two:
        // Two without its own form tries few before other: Slovenian puts 102 in two, so it reads
        // the few form.
        return forms[Two] ? *forms[Two] : pick(Few);
    case PluralCategory::Few:
        return pick(Few);
    case PluralCategory::Many:
        return pick(Many);
    case PluralCategory::Other:
        break;
    }
    return other;
}
