#pragma once
// Numbers in the QVariant form of JSON (what the screens and the provider's maps hold).

#include <QVariant>

namespace json {

// A JSON number: integers and reals alike.
inline bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Its value as a real number, or fallback for anything that is no number.
inline double numberOr(const QVariant &value, double fallback)
{
    return isNumber(value) ? value.toDouble() : fallback;
}

} // namespace json
