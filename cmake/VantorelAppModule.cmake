include_guard(GLOBAL)

# vantorel_app_icons(<target> <resource> <name>...)
# Our own drawings from assets/icons, each at qrc:/assets/icons/<name>.svg beside the
# shared ones, in a resource of the given name.
function(vantorel_app_icons target resource)
  get_filename_component(_icon_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../assets/icons ABSOLUTE)
  set(_files)
  foreach(_icon IN LISTS ARGN)
    set(_f ${_icon_dir}/${_icon}.svg)
    set_source_files_properties(${_f} PROPERTIES QT_RESOURCE_ALIAS assets/icons/${_icon}.svg)
    list(APPEND _files ${_f})
  endforeach()
  qt_add_resources(${target} ${resource} PREFIX / FILES ${_files})
endfunction()

# vantorel_app_module(<target> URI <uri> [SOURCES ...] [QML_FILES ...] [LIBS ...]
#                     [ICONS <name>...])
# An area of the app: one static library with one QML module, its views served by their
# file names, its folder on its users' include path and its links public. ICONS go to
# the resource <area>_icons (vantorel_app_icons), the area being the target without
# its "app_".
function(vantorel_app_module target)
  cmake_parse_arguments(PARSE_ARGV 1 M "" "URI" "SOURCES;QML_FILES;LIBS;ICONS")
  foreach(_qml IN LISTS M_QML_FILES)
    get_filename_component(_name ${_qml} NAME)
    set_source_files_properties(${_qml} PROPERTIES QT_RESOURCE_ALIAS ${_name})
  endforeach()
  qt_add_qml_module(${target}
    URI ${M_URI}
    VERSION 1.0
    STATIC
    SOURCES ${M_SOURCES}
    QML_FILES ${M_QML_FILES}
  )
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${M_LIBS})
  vantorel_warnings(${target})
  if(M_ICONS)
    string(REGEX REPLACE "^app_" "" _area ${target})
    vantorel_app_icons(${target} ${_area}_icons ${M_ICONS})
  endif()
endfunction()

# vantorel_app_build_setup(<target>)
# How an area's library builds, called once its folder is added (Qt adds the module's
# helper targets at the end of the folder): its units, the QML code compiled ahead of
# time among them, start from the shared precompiled headers
# (cmake/VantorelPrecompiledHeaders.cmake), and the helper targets that hold only
# generated resource, cache-loader and plugin-import code run no moc (nor uic) step.
function(vantorel_app_build_setup target)
  if(NOT TARGET ${target})
    return()
  endif()
  vantorel_precompiled_headers(${target})
  get_target_property(_dir ${target} SOURCE_DIR)
  get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    if(_t MATCHES "^${target}(_resources_[0-9]+|_qmlcache|plugin_init)$")
      set_target_properties(${_t} PROPERTIES AUTOMOC OFF AUTOUIC OFF)
    endif()
  endforeach()
  # The loader of the QML code compiled ahead of time includes what that code does.
  if(TARGET ${target}_qmlcache)
    vantorel_precompiled_headers(${target}_qmlcache)
  endif()
endfunction()
