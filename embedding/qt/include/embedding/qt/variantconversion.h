#pragma once

#include "embedding/value.h"

#include <QVariant>

#include <optional>

namespace embqt {

// Channel value to QVariant: null is an invalid QVariant, integers are qlonglong, text is a
// QString, byte lists a QByteArray, lists a QVariantList and maps a QVariantMap.
// nullopt when a text anywhere inside is not valid UTF-8 (never a replacement character),
// or when a map has a key that is not a text, since a QVariantMap cannot hold it and
// dropping or stringifying such keys would change the message.
std::optional<QVariant> toVariant(const emb::Value &value);

// QVariant to channel value. Accepts invalid/nullptr, bool, the integer types (an unsigned
// 64-bit value only up to the signed maximum), float and double, QString (only valid
// UTF-16), QByteArray, QVariantList, QStringList, QVariantMap and QVariantHash; nullopt
// for anything else, so an argument the other side could not read is never sent.
std::optional<emb::Value> fromVariant(const QVariant &variant);

// A QString from UTF-8 bytes, or nullopt when they are not valid UTF-8.
std::optional<QString> strictUtf8(std::string_view bytes);

} // namespace embqt
