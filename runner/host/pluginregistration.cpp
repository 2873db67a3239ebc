/*
 * Hands one registrar to each plug-in library in turn. The holder empties its list from the back
 * by hand, since a vector promises no order when it destroys its elements.
 */
#include "pluginregistration.h"

#include "connectivity/connectivityplugin.h"
#include "gallerysaver/gallerysaverplugin.h"
#include "share/shareplugin.h"
#include "urllauncher/urllauncherplugin.h"

namespace runner {

PluginHolder::~PluginHolder()
{
    // Last registered goes first.
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

void RegisterPlugins(plugins::PluginRegistrar &registrar)
{
    plugins::ConnectivityPluginRegister(registrar);
    plugins::GallerySaverPluginRegister(registrar);
    plugins::SharePluginRegister(registrar);
    plugins::UrlLauncherPluginRegister(registrar);
}

} // namespace runner
