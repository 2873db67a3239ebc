# The app-wide state object of the screens, the scopes that hand it down, and the
# tunnel interface that the VPN module implements for it.
set(API_PROVIDER_SOURCES
  tunnelcontrol.h
  productnames.h
  statescope.h statescope.cpp
  apiprovider.h apiprovider.cpp
  moneysettlement.h moneysettlement.cpp
  providercall.h
  loadstate.h
  providerwatch.h providerwatch.cpp
)
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL target_link_libraries app_api PUBLIC Qt6::Quick)
