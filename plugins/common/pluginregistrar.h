#pragma once
// What a plug-in gets when the runner registers it: the engine's messenger for its
// channels and a place to keep the plug-in alive as long as the engine.

#include "embedding/binarymessenger.h"

#include <QObject>

#include <memory>

namespace plugins {

class PluginRegistrar {
public:
    virtual ~PluginRegistrar() = default;
    virtual emb::BinaryMessenger &messenger() = 0;
    virtual void addPlugin(std::unique_ptr<QObject> plugin) = 0;
};

} // namespace plugins
