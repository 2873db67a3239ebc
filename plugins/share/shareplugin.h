#pragma once
// The share sheet. The desktop has none: the text goes to the clipboard, so the user
// can paste it, and the answer is "unavailable": the platform cannot tell whether
// anything was shared. The app tells the user the text was copied, and counts the
// share-bonus share as one that went out.

#include "common/pluginregistrar.h"

#include <embedding/methodchannel.h>

#include <QObject>

#include <memory>

namespace plugins {

inline constexpr const char *kShareChannel = "dev.vantorel.plugins/share";

class SharePlugin : public QObject {
    Q_OBJECT

public:
    explicit SharePlugin(emb::BinaryMessenger &messenger);
    ~SharePlugin() override;

private:
    void share(const emb::Value &arguments, emb::MethodResult &result);

    std::unique_ptr<emb::MethodChannel> m_channel;
};

void SharePluginRegister(PluginRegistrar &registrar);

} // namespace plugins
