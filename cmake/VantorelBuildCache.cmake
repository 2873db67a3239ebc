include_guard(GLOBAL)

# Debug information records the directory a unit was compiled in, so ccache keys every
# object on it: a fresh clone or another worktree would never reuse what was compiled
# elsewhere. Mapping the source tree to "." makes the key, and the object, the same for
# every checkout (with CCACHE_BASEDIR at or above the tree).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=.)
endif()

# Qt's code generators write checkout times (rcc) and a per-run order (qmlcachegen) into
# their output; every custom command runs through codegen-env.sh, which fixes both, so
# the generated units hit the cache in every checkout too.
if(CMAKE_HOST_UNIX AND CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM "/bin/sh ${CMAKE_CURRENT_LIST_DIR}/codegen-env.sh")
endif()
