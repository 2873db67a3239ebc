/*
 * Finds a message by its id in a chain of static tables, starting with the locale's own and
 * following fallback until one has the text; if none has, the result is empty. Plain texts are
 * returned as stored, while format() and plural() pass theirs through fill(). Ids index the tables
 * unchecked, so they must lie within the table sizes.
 */
#include "applocalizations.h"

#include "catalogue_p.h"
#include "pluralrules.h"

namespace {

QString constantText(const CatalogueText &t)
{
    // The tables outlive every catalogue, so the text is shared, never copied.
    return QString::fromRawData(reinterpret_cast<const QChar *>(t.text), t.size);
}

QString fill(QStringView templ, std::initializer_list<QString> args)
{
    QString out;
    out.reserve(templ.size() + 16);
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] == kPlaceholderMark && i + 1 < templ.size()) {
            // 'A' gives 0 and 'B' gives 1. A character below 'A' turns into a huge unsigned value,
            // so the one comparison rejects both ends; the mark and its letter are then dropped.
            const auto index = static_cast<std::size_t>(templ[i + 1].unicode() - u'A');
            if (index < args.size())
                out += *(args.begin() + index);
            ++i;
        } else {
            out += templ[i];
        }
    }
    return out;
}

} // namespace

AppLocalizations::AppLocalizations(const char *code, const CatalogueData &data)
    : m_data(&data), m_localeCode(QString::fromLatin1(code))
{
}

QString AppLocalizations::text(int id) const
{
    for (const CatalogueData *d = m_data; d; d = d->fallback) {
        if (d->texts[id].text)
            return constantText(d->texts[id]);
    }
    return {};
}

QString AppLocalizations::format(int id, std::initializer_list<QString> args) const
{
    for (const CatalogueData *d = m_data; d; d = d->fallback) {
        const CatalogueText &t = d->texts[id];
        if (t.text)
            return fill(QStringView(t.text, t.size), args);
    }
    return {};
}

QString AppLocalizations::plural(int id, qint64 count) const
{
    // A locale either gives a whole form set or none; none falls back like a text.
    const CatalogueData *d = m_data;
    // Index 5 is the `other` form, whose presence stands for the whole set.
    while (d && !d->plurals[id].forms[5].text)
        d = d->fallback;
    if (!d)
        return {};
    PluralForms forms;
    for (int f = 0; f < 6; ++f) {
        const CatalogueText &t = d->plurals[id].forms[f];
        if (t.text)
            forms[f] = QStringView(t.text, t.size);
    }
    // The locale's own code is passed even when the forms come from a fallback table.
    return fill(choosePluralForm(forms, m_localeCode, count), {QString::number(count)});
}
