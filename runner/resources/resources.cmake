# The Windows program resources (icon 101, manifest, version information), for the runner
# and for the test program that reads them back. Include at file scope: it enables the
# resource compiler for the including folder.
include_guard(DIRECTORY)
enable_language(RC)

set(VANTOREL_MAKER "Ombrask" CACHE STRING "Maker named in the version resource")
if(NOT DEFINED VANTOREL_BUILD_NUMBER)
  message(FATAL_ERROR "resources.cmake: VANTOREL_BUILD_NUMBER comes from runner/CMakeLists.txt")
endif()

# vantorel_program_resources(target): compiles the resources into an executable.
function(vantorel_program_resources target)
  set(dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set(VANTOREL_RC_ICON ${dir}/vantorel.ico)
  set(VANTOREL_RC_MANIFEST ${dir}/vantorel.manifest)
  set(VANTOREL_RC_VERSION_TEXT "${PROJECT_VERSION}+${VANTOREL_BUILD_NUMBER}")
  set(VANTOREL_RC_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${VANTOREL_BUILD_NUMBER}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${dir}/vantorel.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${VANTOREL_RC_ICON} ${VANTOREL_RC_MANIFEST})
endfunction()
