#pragma once
// Saves PNG images into an album of the user's pictures: on the desktop an album is a
// folder of that name in the Pictures folder, and access is always granted.

#include "common/pluginregistrar.h"

#include <embedding/methodchannel.h>

#include <QObject>
#include <QString>

#include <memory>

namespace plugins {

inline constexpr const char *kGallerySaverChannel = "dev.vantorel.plugins/gallery_saver";

class GallerySaverPlugin : public QObject {
    Q_OBJECT

public:
    // An empty picturesDir means the system's Pictures folder.
    explicit GallerySaverPlugin(emb::BinaryMessenger &messenger, QString picturesDir = {});
    ~GallerySaverPlugin() override;

private:
    void save(const emb::Value &arguments, emb::MethodResult &result);

    std::unique_ptr<emb::MethodChannel> m_channel;
    QString m_picturesDir;
};

void GallerySaverPluginRegister(PluginRegistrar &registrar);

} // namespace plugins
