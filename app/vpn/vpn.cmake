# The VPN service state and the network change monitor.
list(APPEND VPN_SOURCES
  zelprovider.h zelprovider.cpp
  networkchangemonitor.h networkchangemonitor.cpp
)
