#pragma once
// Opens web links in the desktop's handler. Only http and https links with a host are
// passed on: any other scheme (file, a custom handler, javascript) answers false, so a
// link from the service can never start a local program.

#include "common/pluginregistrar.h"

#include <embedding/methodchannel.h>

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

namespace plugins {

inline constexpr const char *kUrlLauncherChannel = "dev.vantorel.plugins/url_launcher";

// Whether a link may reach the desktop's handler.
bool isLaunchableUrl(const QUrl &url);

class UrlLauncherPlugin : public QObject {
    Q_OBJECT

public:
    using Opener = std::function<bool(const QUrl &)>;

    // The default opener is the desktop's (QDesktopServices).
    explicit UrlLauncherPlugin(emb::BinaryMessenger &messenger, Opener opener = {});
    ~UrlLauncherPlugin() override;

private:
    std::unique_ptr<emb::MethodChannel> m_channel;
    Opener m_open;
};

void UrlLauncherPluginRegister(PluginRegistrar &registrar);

} // namespace plugins
