/*
 * Prints values and call responses as readable text; GoogleTest finds these PrintTo overloads
 * through argument-dependent lookup, so they must stay in namespace emb beside the types. The
 * response overload hands its value or its error details to the value overload, which calls itself
 * for nested lists and maps.
 */
#pragma once

#include "embedding/methodchannel.h"
#include "embedding/value.h"

#include <cstdio>
#include <ostream>

// Readable failure output for values and replies.
namespace emb {

inline void PrintTo(const Value &v, std::ostream *os)
{
    switch (v.kind()) {
    case Value::Kind::Null:
        *os << "null";
        break;
    case Value::Kind::Bool:
        *os << (*v.get<bool>() ? "true" : "false");
        break;
    case Value::Kind::Int:
        *os << *v.get<std::int64_t>();
        break;
    // The suffix keeps a double apart from an integer: 1.0 prints as 1d, the integer 1 as 1.
    case Value::Kind::Double:
        *os << *v.get<double>() << "d";
        break;
    case Value::Kind::Text:
        *os << '"' << *v.get<std::string>() << '"';
        break;
    case Value::Kind::Bytes:
        *os << "bytes[" << v.get<Bytes>()->size() << "]";
        break;
    case Value::Kind::List: {
        *os << '[';
        // Empty before the first item and a comma afterwards, so two items give [1, 2] and none
        // give [].
        const char *sep = "";
        for (const auto &item : *v.get<ValueList>()) {
            *os << sep;
            PrintTo(item, os);
            sep = ", ";
        }
        *os << ']';
        break;
    }
    case Value::Kind::Map: {
        *os << '{';
        const char *sep = "";
        for (const auto &[k, item] : *v.get<ValueMap>()) {
            *os << sep;
            PrintTo(k, os);
            *os << ": ";
            PrintTo(item, os);
            sep = ", ";
        }
        *os << '}';
        break;
    }
    }
}

inline void PrintTo(const MethodResponse &r, std::ostream *os)
{
    if (r.isSuccess()) {
        *os << "success ";
        PrintTo(r.value(), os);
        return;
    }
    const CallError &e = r.error();
    *os << "failure kind=" << static_cast<int>(e.kind) << " code=" << e.code
        << " message=" << e.message.value_or("<none>") << " details=";
    PrintTo(e.details, os);
}

} // namespace emb
