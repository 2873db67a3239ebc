#pragma once
// Layout of the generated message tables (applocalizations_data.cpp).

#include <QtGlobal>

// A stored text; text == nullptr means the locale has none of its own. In a method's
// or plural form's text, '\001' followed by 'A' + i stands for parameter i.
struct CatalogueText
{
    const char16_t *text;
    qsizetype size;
};

// zero, one, two, few, many, other; a set without `other` is absent.
struct CataloguePluralForms
{
    CatalogueText forms[6];
};

struct CatalogueData
{
    const char *code;
    const CatalogueText *texts;          // AppLocalizations::messageCount entries
    const CataloguePluralForms *plurals; // AppLocalizations::pluralMessageCount entries
    const CatalogueData *fallback;
};

inline constexpr char16_t kPlaceholderMark = u'\001';
