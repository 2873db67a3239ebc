/*
 * Answers canLaunch and launch by parsing the link, checking it and, for launch alone, handing it
 * to the opener. Both methods share the same check, so they refuse the same links.
 */
#include "urllauncherplugin.h"

#include "common/channelargs.h"

#include <QDesktopServices>

namespace plugins {

// QUrl gives the scheme in lower case, so a link typed with "HTTPS" passes as well.
bool isLaunchableUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

UrlLauncherPlugin::UrlLauncherPlugin(emb::BinaryMessenger &messenger, Opener opener)
    : m_channel(std::make_unique<emb::MethodChannel>(messenger, kUrlLauncherChannel)), m_open(std::move(opener))
{
    // Calling an empty std::function throws, so the handler below relies on an opener being set
    // here.
    if (!m_open)
        m_open = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    m_channel->setMethodCallHandler([this](const emb::MethodCall &call, std::unique_ptr<emb::MethodResult> result) {
        if (call.method != "canLaunch" && call.method != "launch") {
            result->notImplemented();
            return;
        }
        const std::string *text = textArgument(call.arguments, "url");
        if (text == nullptr) {
            result->error("invalid_args", "Expected a url");
            return;
        }
        // Strict mode makes a malformed link invalid instead of repairing it: a raw space is
        // refused, not turned into %20.
        const QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
        if (!isLaunchableUrl(url)) {
            result->success(false);
            return;
        }
        result->success(call.method == "canLaunch" ? true : m_open(url));
    });
}

UrlLauncherPlugin::~UrlLauncherPlugin() = default;

void UrlLauncherPluginRegister(PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<UrlLauncherPlugin>(registrar.messenger()));
}

} // namespace plugins
