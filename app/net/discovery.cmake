# Endpoint discovery, seed sources, the bootstrap prefetch and the token and session stores.
# Every discovery source is a deployment value; the defaults that the deployment must
# choose point under ".invalid", which resolves nowhere.
set(VANTOREL_DISCOVERY_ENDPOINT "" CACHE STRING "API endpoint that bypasses discovery (empty in release builds)")
set(VANTOREL_DISCOVERY_INITIAL_BASE_URL "https://api.vantorel.invalid/v1" CACHE STRING "Initial API base URL of the first launches")
set(VANTOREL_DISCOVERY_TRACE_URL "https://trace.vantorel.invalid/cdn-cgi/trace" CACHE STRING "Public trace endpoint")
set(VANTOREL_DISCOVERY_DNS_HOST "dns-check.vantorel.invalid" CACHE STRING "Host name of the DNS network test")
set(VANTOREL_DISCOVERY_SHORT_LINK "https://link.vantorel.invalid/seeds" CACHE STRING "Short link redirecting to the seed file")
set(VANTOREL_DISCOVERY_SHORTENER_NAME "Bitly" CACHE STRING "Display name of the URL shortener")
set(VANTOREL_DISCOVERY_RAW_BASE "https://raw.vantorel.invalid/" CACHE STRING "Raw-content base URL (ends in /)")
set(VANTOREL_DISCOVERY_CDN_BASE "https://cdn.vantorel.invalid" CACHE STRING "CDN base URL")
set(VANTOREL_DISCOVERY_MIRRORS "https://mirror1.vantorel.invalid=Mirror 1,https://mirror2.vantorel.invalid=Mirror 2,https://mirror3.vantorel.invalid=Mirror 3,https://mirror4.vantorel.invalid=Mirror 4,https://mirror5.vantorel.invalid=Mirror 5"
  CACHE STRING "The five mirror bases as base=name pairs joined by commas")
set(VANTOREL_DISCOVERY_LABEL_TLD ".vantorel.invalid" CACHE STRING "Domain after api.<label>, with its leading dot; one the service controls")
set(VANTOREL_DISCOVERY_FALLBACK_SEEDS "ZmFsbGJhY2stYQ==,ZmFsbGJhY2stYg==,ZmFsbGJhY2stYw==" CACHE STRING "The three fallback seeds, comma-joined, in priority order")
# Test and development builds only: loopback host mapping, DNS and connectivity seams,
# plain http to loopback for the configured endpoint.
option(VANTOREL_TEST_SEAMS "Compile the test seams of discovery (never in release builds)" ${VANTOREL_TESTS})

set(NET_DISCOVERY_SOURCES
  testseams.h testseams.cpp
  seedsources.cpp
  bootstrapprefetch.h bootstrapprefetch.cpp
  tokenstore.h tokenstore.cpp
  sessionstore.h sessionstore.cpp
)

set(_discovery_defines)
foreach(_name ENDPOINT INITIAL_BASE_URL TRACE_URL DNS_HOST SHORT_LINK SHORTENER_NAME RAW_BASE CDN_BASE MIRRORS LABEL_TLD FALLBACK_SEEDS)
  list(APPEND _discovery_defines "VANTOREL_DISCOVERY_${_name}=\"${VANTOREL_DISCOVERY_${_name}}\"")
endforeach()
# Applied once the target exists (app/net/CMakeLists.txt creates it after this file).
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL _vantorel_discovery_target_settings)
function(_vantorel_discovery_target_settings)
  set_property(SOURCE deploymentsettings.cpp APPEND PROPERTY COMPILE_DEFINITIONS ${_discovery_defines})
  if(VANTOREL_TEST_SEAMS)
    target_compile_definitions(app_net PUBLIC VANTOREL_TEST_SEAMS)
  endif()
endfunction()
