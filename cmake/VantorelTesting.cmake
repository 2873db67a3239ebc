include_guard(GLOBAL)

# Adds a folder when it has a CMakeLists.txt, so a new area needs no edit of its parent.
macro(vantorel_add_subdirectory dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# GoogleTest is built from Debian's sources so the same tests cross-build for Windows.
macro(vantorel_use_googletest)
  if(NOT TARGET GTest::gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(_gtest_src /usr/src/googletest)
    add_subdirectory(${_gtest_src} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    # Qt-free: no moc scan even when the Qt build turns AUTOMOC on globally.
    foreach(_t gtest gtest_main gmock gmock_main)
      if(TARGET ${_t})
        set_target_properties(${_t} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
      endif()
    endforeach()
    if(NOT TARGET GTest::gtest_main)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    endif()
  endif()
endmacro()

# The environment variable that marks a process as run by our test harness.
set(VANTOREL_TEST_HARNESS_ENV "VANTOREL_TEST_HARNESS=1")

# The slow tests, with the seconds each took in a full run on a loaded machine. ctest
# starts the costliest first; in a fresh clone it has no timings of its own yet and
# would run them in the order they were added, so one begun near the end would hold up
# the whole run. Each becomes the test's COST (ctest's own timings win once it has
# some); a test not named here costs nothing and is scheduled after these.
set(VANTOREL_TEST_COSTS
  tst_shop_moneyoutcomes=181
  tst_referral_screenview=122
  tst_shop_shopviews=75
  tst_dashboard_views=69
  tst_account_profileviews=69
  tst_dashboard_stack=64
  tst_shop_paymentdialogview=58
  tst_supportscreen=58
  tst_supportviews=56
  tst_shell_approot=53
  tst_account_profilescreencontroller=53
  tst_wallet_views=50
  tst_wallet_screencontroller=50
  tst_shop_checkoutflow=46
  tst_shop_ordersviews=40
  tst_account_registerscreenview=30
  tst_shop_shopscreencontroller=28
  tst_noticeviews=27
  tst_account_accountviews=27
  tst_account_accountscreencontroller=25
)

# Gives this folder's tests their COST from VANTOREL_TEST_COSTS, at the end of the
# folder, when every test of it (those of plain add_test too) is known.
function(_vantorel_test_costs)
  get_property(_tests DIRECTORY PROPERTY TESTS)
  foreach(_entry IN LISTS VANTOREL_TEST_COSTS)
    string(REPLACE "=" ";" _entry "${_entry}")
    list(GET _entry 0 _name)
    list(GET _entry 1 _cost)
    if(_name IN_LIST _tests)
      set_tests_properties(${_name} PROPERTIES COST ${_cost})
    endif()
  endforeach()
endfunction()
function(_vantorel_schedule_test_costs)
  get_property(_scheduled DIRECTORY PROPERTY _VANTOREL_TEST_COSTS_SCHEDULED)
  if(NOT _scheduled)
    set_property(DIRECTORY PROPERTY _VANTOREL_TEST_COSTS_SCHEDULED ON)
    cmake_language(DEFER CALL _vantorel_test_costs)
  endif()
endfunction()

# vantorel_gtest(NAME n SOURCES ... [LIBS ...] [LABELS ...])
# A GoogleTest executable for the Qt-free folders; one ctest entry per executable.
function(vantorel_gtest)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Qt-free tests: no moc scan even when the Qt build turns AUTOMOC on globally.
  set_target_properties(${T_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main GTest::gmock ${T_LIBS})
  vantorel_warnings(${T_NAME})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  _vantorel_schedule_test_costs()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "gtest;${T_LABELS}" TIMEOUT 300
    ENVIRONMENT "${VANTOREL_TEST_HARNESS_ENV}")
endfunction()

# vantorel_qtest(NAME n SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [X_DISPLAY])
# A QtTest executable, run offscreen with the software scene graph. With X_DISPLAY it runs
# on an X display of its own instead (tools/lib/on-xvfb), for what offscreen windows lack
# (opacity, a window property), twice: n with the software scene graph and
# n_defaultscene with the toolkit's default.
function(vantorel_qtest)
  cmake_parse_arguments(T "X_DISPLAY" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  # QtTest compiles the build and source directories into every test unit, for
  # QFINDTESTDATA alone (which no test uses; ctest runs each test from its build
  # directory anyway): absolute paths there make every test unit miss the compiler
  # cache in any other checkout.
  set_target_properties(${T_NAME} PROPERTIES QT_TESTCASE_BUILDDIR ".")
  get_target_property(_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _defs EXCLUDE REGEX "^QT_TESTCASE_SOURCEDIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_defs}")
  vantorel_warnings(${T_NAME})
  vantorel_precompiled_headers(${T_NAME} TEST)
  _vantorel_schedule_test_costs()
  if(T_X_DISPLAY)
    set(_on_x ${PROJECT_SOURCE_DIR}/tools/lib/on-xvfb)
    add_test(NAME ${T_NAME} COMMAND ${_on_x} $<TARGET_FILE:${T_NAME}>)
    add_test(NAME ${T_NAME}_defaultscene COMMAND ${_on_x} $<TARGET_FILE:${T_NAME}>)
    set_tests_properties(${T_NAME} ${T_NAME}_defaultscene PROPERTIES LABELS "qtest;xvfb;${T_LABELS}" TIMEOUT 300)
    set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "QT_QUICK_BACKEND=software;${VANTOREL_TEST_HARNESS_ENV};${T_ENV}")
    set_tests_properties(${T_NAME}_defaultscene PROPERTIES ENVIRONMENT "${VANTOREL_TEST_HARNESS_ENV};${T_ENV}")
    return()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "qtest;${T_LABELS}" TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;${VANTOREL_TEST_HARNESS_ENV};${T_ENV}")
endfunction()
