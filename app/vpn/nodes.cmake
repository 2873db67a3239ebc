# Node selection: the node graph, the keyed task pool, latency probes, the reorder
# planner and validator, and NodeSelection with its start watch and breaker.
find_package(nlohmann_json 3.11 REQUIRED)

# The domain a server's zone is joined to for its ping host; the environment variable
# VANTOREL_SERVER_DOMAIN wins at run time.
set(VANTOREL_SERVER_DOMAIN "servers.vantorel.invalid" CACHE STRING "Domain of the service's servers (deployment setting)")

list(APPEND VPN_SOURCES
  nodes/nodegraph.h nodes/nodegraph.cpp
  nodes/keyedtaskpool.h nodes/keyedtaskpool.cpp
  nodes/race.h
  nodes/latencyprobe.h nodes/latencyprobe.cpp
  nodes/reorderplanner.h nodes/reorderplanner.cpp
  nodes/nodesources.h
  nodes/nodeselection.h nodes/nodeselection.cpp
  nodes/appsources.h nodes/appsources.cpp
)
set_source_files_properties(nodes/latencyprobe.cpp PROPERTIES
  COMPILE_DEFINITIONS "VANTOREL_SERVER_DOMAIN=\"${VANTOREL_SERVER_DOMAIN}\"")
cmake_language(DEFER CALL target_link_libraries app_vpn PUBLIC nlohmann_json::nlohmann_json)
# The connectivity monitor is the connectivity plug-in's channel.
cmake_language(DEFER CALL target_link_libraries app_vpn PUBLIC plugin_connectivity_client embedding_binding)
cmake_language(DEFER CALL target_include_directories app_vpn PUBLIC ${CMAKE_CURRENT_LIST_DIR}/nodes)
