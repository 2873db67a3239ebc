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
