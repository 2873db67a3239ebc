# The dashboard: its controller and seam, the connect flow that outlives it, the
# connection status card, the server picker and the latency pill, with their views and
# the card's pose images.
list(APPEND VPN_SOURCES
  dashboard/dashboardbackend.h
  dashboard/latencyprogress.h
  dashboard/oneshottimer.h
  dashboard/membershipexpiry.h dashboard/membershipexpiry.cpp
  dashboard/connectflow.h dashboard/connectflow.cpp
  dashboard/dashboardcontroller.h dashboard/dashboardcontroller.cpp
  dashboard/connectionstatuscard.h dashboard/connectionstatuscard.cpp
  dashboard/serverpicker.h dashboard/serverpicker.cpp
  dashboard/appdashboardbackend.h dashboard/appdashboardbackend.cpp
)
cmake_language(DEFER CALL target_include_directories app_vpn PUBLIC ${CMAKE_CURRENT_LIST_DIR}/dashboard)
list(APPEND VPN_QML
  dashboard/qml/DashboardScreen.qml
  dashboard/qml/ConnectionStatusCard.qml
  dashboard/qml/ServerPicker.qml
  dashboard/qml/LatencyBadge.qml
)
foreach(_qml DashboardScreen ConnectionStatusCard ServerPicker LatencyBadge)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/dashboard/qml/${_qml}.qml PROPERTIES QT_RESOURCE_ALIAS ${_qml}.qml)
endforeach()

# The card's pose images, at :/assets/vantorel/pose_<state>.png.
get_filename_component(_dash_pose_dir ${CMAKE_CURRENT_LIST_DIR}/../../assets/vantorel ABSOLUTE)
function(_dashboard_target_settings)
  set(_files)
  foreach(s disconnected connecting connected disconnecting)
    set(_f ${_dash_pose_dir}/pose_${s}.png)
    list(APPEND _files ${_f})
    set_source_files_properties(${_f} PROPERTIES QT_RESOURCE_ALIAS assets/vantorel/pose_${s}.png)
  endforeach()
  qt_add_resources(app_vpn vpn_dashboard_poses PREFIX / FILES ${_files})
endfunction()
cmake_language(DEFER CALL _dashboard_target_settings)
