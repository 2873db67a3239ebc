# Node selection: graph, pool, probes (loopback servers and an injected connector),
# reorder planner and validator, NodeSelection with its start watch and breaker.
set(_nodes ${CMAKE_CURRENT_LIST_DIR}/nodes)
foreach(unit nodegraph keyedtaskpool latencyprobe reorderplanner nodeselection)
  if(NOT EXISTS ${_nodes}/tst_${unit}.cpp)
    continue()
  endif()
  vantorel_qtest(NAME tst_nodes_${unit} SOURCES ${_nodes}/tst_${unit}.cpp ${_nodes}/nodetestsupport.h
    LIBS app_vpn localservice_lib QCoro6::Core QCoro6::Network LABELS vpn nodes)
  target_include_directories(tst_nodes_${unit} PRIVATE ${_nodes})
endforeach()

# The app's providers behind node selection's interfaces; the connectivity channel
# through the runner's real plug-in.
if(TARGET plugin_connectivity AND EXISTS ${_nodes}/tst_appsources.cpp)
  vantorel_qtest(NAME tst_nodes_appsources SOURCES ${_nodes}/tst_appsources.cpp
    LIBS app_vpn plugin_connectivity QCoro6::Core LABELS vpn nodes)
  target_include_directories(tst_nodes_appsources PRIVATE ${_nodes} ${CMAKE_CURRENT_LIST_DIR}/../plugins)
endif()
