# Tests of the shared views: C++ logic on virtual time, QML under offscreen.
set(_views_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/views)

vantorel_qtest(NAME tst_viewmetrics SOURCES ${_views_test_dir}/tst_viewmetrics.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_pulltorefresh SOURCES ${_views_test_dir}/tst_pulltorefresh.cpp LIBS app_foundation QCoro6::Core)
vantorel_qtest(NAME tst_animationcurves SOURCES ${_views_test_dir}/tst_animationcurves.cpp LIBS app_foundation)
vantorel_qtest(NAME tst_painters SOURCES ${_views_test_dir}/tst_painters.cpp LIBS app_foundation)

# QML tests load the static module through its static plugin (see views/quicktestutil.h).
vantorel_qtest(NAME tst_codeinput SOURCES ${_views_test_dir}/tst_codeinput.cpp ${_views_test_dir}/quicktestutil.h
  LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)

vantorel_qtest(NAME tst_listentrance SOURCES ${_views_test_dir}/tst_listentrance.cpp ${_views_test_dir}/quicktestutil.h
  LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)

# Decodes what the view draws with zbarimg (zbar-tools).
vantorel_qtest(NAME tst_qrcodeview SOURCES ${_views_test_dir}/tst_qrcodeview.cpp ${_views_test_dir}/quicktestutil.h
  LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)

# The contrast check that every view test leans on, on scenes whose answer is known.
vantorel_qtest(NAME tst_contrastcheck SOURCES ${_views_test_dir}/tst_contrastcheck.cpp ${_views_test_dir}/contrastcheck.h
  ${_views_test_dir}/quicktestutil.h LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)

vantorel_qtest(NAME tst_sharedviews SOURCES ${_views_test_dir}/tst_sharedviews.cpp ${_views_test_dir}/quicktestutil.h ${_views_test_dir}/dialogresultwait.h
  LIBS app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2 QCoro6::Core)

# The gallery program: every shared view in light or dark theme, for screenshots.
add_executable(vantorel_gallery ${CMAKE_CURRENT_SOURCE_DIR}/gallery/main.cpp)
qt_add_resources(vantorel_gallery gallery_qml PREFIX /gallery
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/gallery FILES ${CMAKE_CURRENT_SOURCE_DIR}/gallery/Gallery.qml)
target_link_libraries(vantorel_gallery PRIVATE app_foundation app_foundationplugin Qt6::Quick Qt6::QuickControls2)
vantorel_warnings(vantorel_gallery)
