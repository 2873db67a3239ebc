#pragma once
// The localised name of a membership plan for the screens outside the shop (the wallet
// names the plan a transaction bought). The shop implements it; the root hands it down.

#include <QString>

class ProductNames
{
public:
    virtual ~ProductNames() = default;
    // "annual" -> "Annual Package" in the user's language; an unknown plan keeps its name.
    virtual QString productName(const QString &planName) const = 0;
};
