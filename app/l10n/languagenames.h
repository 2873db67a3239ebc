#pragma once
// The catalogue's 27 languages, each with its own name for itself, in the order of the
// supported locales; the profile's language picker lists them in this order.

#include <QList>
#include <QString>

struct LanguageName
{
    QString tag;
    QString nativeName;
};

const QList<LanguageName> &appLanguageNames();
// The language's own name, or the empty text for a tag not in the table.
QString languageNativeName(const QString &tag);
