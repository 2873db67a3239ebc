# The app's side of the runner's core and status channels.
list(APPEND VPN_SOURCES corechannelclient.h corechannelclient.cpp)
# The channel clients need the engine binding; the target exists once the list is read.
cmake_language(DEFER CALL target_link_libraries app_vpn PUBLIC embedding_qt embedding_binding)
