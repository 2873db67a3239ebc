include_guard(GLOBAL)

# Precompiled headers for the Qt parts. Nearly every unit of the app modules, of their
# QML code compiled ahead of time and of the QtTest targets parses the same standard,
# Qt and QCoro headers anew; two header sets in cmake/pch list them once: one for the
# app modules, a larger one for the tests. Only headers from outside the tree go in:
# ours change too often, and each change would rebuild every user of the set.
#
# Each set is compiled once, by a target of its own (vantorel_pch, vantorel_test_pch),
# and reused (REUSE_FROM) by every target that asks for it. GCC takes a precompiled
# header only where each macro it was made with is defined the same way, and where no
# macro it tests is defined on top. So the makers define only what all their users do
# (Qt6::Core's definitions; for the tests also QT_TESTCASE_BUILDDIR, which
# vantorel_qtest sets) and see the other modules' headers through their include paths
# alone, and the sets leave out the QtTest headers that test QT_GUI_LIB and
# QT_NETWORK_LIB, which differ between tests. -Winvalid-pch (added by CMake) names a
# unit the header does not fit; that unit compiles from the header text instead.
#
# The compiler cache serves these units only with ccache's sloppiness for precompiled
# headers and time macros (tools/test sets CCACHE_SLOPPINESS). The sets are included
# by name, so no path of the checkout enters what ccache hashes.
option(VANTOREL_PCH "Precompiled headers for the app modules and the QtTest targets" ON)

# vantorel_pch_makers(): the targets that compile the sets; call once Qt is found.
function(vantorel_pch_makers)
  if(NOT VANTOREL_PCH OR TARGET vantorel_pch)
    return()
  endif()
  # The include paths of what each set includes beyond QtCore, as system paths; on the
  # users' paths too, for a unit that compiles from the header text.
  add_library(vantorel_pch_paths INTERFACE)
  target_include_directories(vantorel_pch_paths SYSTEM INTERFACE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pch)
  foreach(_t Qt6::Qml Qt6::QmlIntegration QCoro6::Core)
    target_include_directories(vantorel_pch_paths SYSTEM INTERFACE $<TARGET_PROPERTY:${_t},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  add_library(vantorel_test_pch_paths INTERFACE)
  target_link_libraries(vantorel_test_pch_paths INTERFACE vantorel_pch_paths)
  foreach(_t Qt6::Gui Qt6::Quick Qt6::Test)
    target_include_directories(vantorel_test_pch_paths SYSTEM INTERFACE $<TARGET_PROPERTY:${_t},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  _vantorel_pch_target(vantorel_pch vantorel_pch.h vantorel_pch_paths)
  _vantorel_pch_target(vantorel_test_pch vantorel_test_pch.h vantorel_test_pch_paths QT_TESTCASE_BUILDDIR=".")
endfunction()

function(_vantorel_pch_target name header paths)
  set(_src ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${_src} CONTENT "// Compiles ${header} (cmake/VantorelPrecompiledHeaders.cmake).\n")
  add_library(${name} OBJECT ${_src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE Qt6::Core ${paths})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  vantorel_warnings(${name})
  target_precompile_headers(${name} PRIVATE <${header}>)
endfunction()

# vantorel_precompiled_headers(<target> [TEST]): the target's units start from the app
# modules' set (or with TEST, the tests').
function(vantorel_precompiled_headers target)
  cmake_parse_arguments(P "TEST" "" "" ${ARGN})
  if(NOT TARGET vantorel_pch)
    return()
  endif()
  if(P_TEST)
    target_precompile_headers(${target} REUSE_FROM vantorel_test_pch)
    target_link_libraries(${target} PRIVATE vantorel_test_pch_paths)
    # A test's moc output is included by its source, which leaves its moc unit empty:
    # the header set would only cost that unit the time to load it.
    get_target_property(_bin ${target} BINARY_DIR)
    set_source_files_properties(${_bin}/${target}_autogen/mocs_compilation.cpp
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  else()
    target_precompile_headers(${target} REUSE_FROM vantorel_pch)
    target_link_libraries(${target} PRIVATE vantorel_pch_paths)
  endif()
endfunction()
