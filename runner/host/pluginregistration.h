#pragma once
// The four plug-in libraries, registered on the engine's messenger in a fixed order:
// connectivity, gallery save, share, URL launcher.

#include "common/pluginregistrar.h"

#include <QObject>

#include <memory>
#include <vector>

namespace runner {

// Keeps the plug-ins for as long as the engine: the window drops it with the engine.
class PluginHolder final : public plugins::PluginRegistrar {
public:
    explicit PluginHolder(emb::BinaryMessenger &messenger) : m_messenger(messenger) {}
    ~PluginHolder() override;

    emb::BinaryMessenger &messenger() override { return m_messenger; }
    void addPlugin(std::unique_ptr<QObject> plugin) override { m_plugins.push_back(std::move(plugin)); }
    const std::vector<std::unique_ptr<QObject>> &plugins() const { return m_plugins; }

private:
    emb::BinaryMessenger &m_messenger;
    std::vector<std::unique_ptr<QObject>> m_plugins;
};

void RegisterPlugins(plugins::PluginRegistrar &registrar);

} // namespace runner
