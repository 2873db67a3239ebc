# The service configuration pipeline and the rule-set files it points the core at.
find_package(nlohmann_json 3.11 REQUIRED)
list(APPEND VPN_SOURCES
  confighelper.h confighelper.cpp
  rulesethelper.h rulesethelper.cpp
)

# The seed rule-set files, at :/assets/rules/<name>.
set(VPN_PIPELINE_RULE_ASSETS geosite-cn.srs geoip-cn.srs geosite-category-ads-all.srs)
get_filename_component(VPN_PIPELINE_ASSET_DIR ${CMAKE_CURRENT_LIST_DIR}/../../assets/rules ABSOLUTE)
function(_vpn_pipeline_target_settings)
  set(_files)
  foreach(a IN LISTS VPN_PIPELINE_RULE_ASSETS)
    list(APPEND _files ${VPN_PIPELINE_ASSET_DIR}/${a})
    set_source_files_properties(${VPN_PIPELINE_ASSET_DIR}/${a} PROPERTIES QT_RESOURCE_ALIAS assets/rules/${a})
  endforeach()
  qt_add_resources(app_vpn vpn_rule_assets PREFIX / FILES ${_files})
  target_link_libraries(app_vpn PUBLIC nlohmann_json::nlohmann_json)
endfunction()
cmake_language(DEFER CALL _vpn_pipeline_target_settings)
