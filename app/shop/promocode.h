#pragma once
// The promo field's rules: what the field lets through, and the codes worth asking the
// service about.

#include "json.h"

#include <QString>

#include <optional>

// Letters and digits only, upper-cased, at most eight.
QString promoFieldText(const QString &typed);
// The whole code is the deployment's fixed seven-character code or exactly eight
// characters of A-Z and 0-9. Case-sensitive.
bool isWellFormedPromoCode(const QString &code, const std::optional<QString> &fixedCode);

// A promo discount as the service writes it: an integer percent from 0 to 100. None
// when the key is absent or null; FormatError for anything else, so a percent past the
// range never prices an order.
std::optional<int> readDiscount(const Json &object, const char *key);
