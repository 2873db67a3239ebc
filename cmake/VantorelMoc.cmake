include_guard(GLOBAL)

# moc reads every header a file includes, to learn the macros it defines, along every
# include directory AUTOMOC hands it: the target's, and, for a Qt installed among the
# compiler's own headers, the compiler's implicit directories as well. Qt here has
# directories of its own, and the standard library's and the C library's headers (which
# made up three quarters of what moc read for a test, and of its time) define nothing
# that the declarations moc turns into code use. So AUTOMOC runs moc through
# cmake/moc.sh.in, which leaves those directories out; what moc writes stays the same,
# only faster. Where Qt's headers lie in one of them, moc runs as it is.

# vantorel_moc_setup(): call last, when every folder's targets exist.
function(vantorel_moc_setup)
  if(NOT TARGET Qt6::moc OR NOT CMAKE_HOST_UNIX)
    return()
  endif()
  get_target_property(_qt_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(_drop)
  foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(_dir IN_LIST _qt_dirs OR _dir MATCHES "[][*?| ]")
      return()
    endif()
    list(APPEND _drop "-I${_dir}")
  endforeach()
  if(NOT _drop)
    return()
  endif()
  list(JOIN _drop "|" VANTOREL_MOC_DROP)
  get_target_property(VANTOREL_MOC Qt6::moc LOCATION)
  set(_wrapper ${CMAKE_BINARY_DIR}/vantorel-moc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc.sh.in ${_wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  _vantorel_moc_use(${CMAKE_SOURCE_DIR} ${_wrapper})
endfunction()

function(_vantorel_moc_use dir wrapper)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_automoc ${_t} AUTOMOC)
    get_target_property(_exe ${_t} AUTOMOC_EXECUTABLE)
    if(_automoc AND NOT _exe)
      set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub IN LISTS _subdirs)
    _vantorel_moc_use(${_sub} ${wrapper})
  endforeach()
endfunction()
