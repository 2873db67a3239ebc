#pragma once
// Reading a method call's map argument on the plug-in side.

#include "embedding/value.h"

#include <string>

namespace plugins {

// The entry of a text-keyed map argument; nullptr when the argument is not a map or has
// no such key.
inline const emb::Value *argument(const emb::Value &arguments, const char *key)
{
    const auto *map = arguments.get<emb::ValueMap>();
    if (map == nullptr)
        return nullptr;
    const auto it = map->find(emb::Value(key));
    return it == map->end() ? nullptr : &it->second;
}

// A text entry that is valid UTF-8; nullptr otherwise.
inline const std::string *textArgument(const emb::Value &arguments, const char *key)
{
    const emb::Value *v = argument(arguments, key);
    const std::string *text = v ? v->get<std::string>() : nullptr;
    return text && emb::isValidUtf8(*text) ? text : nullptr;
}

} // namespace plugins
