# The shared views: theme, layout elements, dialogs, pull to refresh, painters, the
# code input, the list entrance and the QR code. C++ under views/, QML under qml/ (qml/kit/ belongs to the toolkit).
list(APPEND FOUNDATION_VIEWS_SOURCES
  views/apptheme.h views/apptheme.cpp
  views/curves.h views/curves.cpp
  views/dialogresult.h views/dialogresult.cpp
  views/linearrun.h views/linearrun.cpp
  views/listentrance.h views/listentrance.cpp
  views/pageentranceanimation.h views/pageentranceanimation.cpp
  views/painters.h views/painters.cpp
  views/pulltorefresh.h views/pulltorefresh.cpp
  views/qrcodeview.h views/qrcodeview.cpp
  views/toolkittexts.h views/toolkittexts.cpp
  views/viewmetrics.h views/viewmetrics.cpp
  views/wheelrelay.h views/wheelrelay.cpp
)

set(_views_qml
  AppDialog.qml
  AppListView.qml
  AppListViewBuilder.qml
  BrandHeader.qml
  BrandedPageScaffold.qml
  CodeInput.qml
  Dialogs.qml
  DialogActionButton.qml
  DropDown.qml
  EdgeDampedScrollPhysics.qml
  FocusRing.qml
  TabLeavesField.qml
  FormCheckBox.qml
  FormField.qml
  HeaderButton.qml
  InfoRow.qml
  LoadFailedView.qml
  LoadingSpinner.qml
  MenuTile.qml
  ModalDialog.qml
  OutlinedButton.qml
  PageDirectionProbe.qml
  PageBackButton.qml
  PlainToolButton.qml
  PrimaryButton.qml
  ProductGrid.qml
  PullToRefresh.qml
  ResponsivePageFrame.qml
  SectionCard.qml
  SectionColumn.qml
  SectionHeader.qml
  Sizes.qml
  SurfaceCard.qml
  TextButton.qml
  TwoPaneLayout.qml
)
foreach(f IN LISTS _views_qml)
  list(APPEND FOUNDATION_VIEWS_QML qml/${f})
  # Outside a subdirectory the module would expose them as qml/Name; keep the bare name.
  set_source_files_properties(qml/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()
set_source_files_properties(qml/Dialogs.qml qml/Sizes.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)

# Runs once the module target exists: the app's images at qrc:/assets/..., and the
# include path of the generated type registrations.
set(FOUNDATION_VIEWS_ASSETS
  logo.png
  logo-small.webp
  brand-scene.png
  loading-scene.webp
  loading-scene-800.webp
  loading-portrait.webp
  loading-portrait-small.webp
  loading-portrait-400.webp
  icons/chevron-down.svg
  icons/shield.svg
  icons/info.svg
  icons/check.svg
  icons/refresh.svg
  icons/terminal.svg
  icons/copy.svg
  icons/close.svg
  icons/person.svg
  icons/magic-wand.svg
  icons/verified.svg
  icons/check-circle.svg
  icons/power.svg
  icons/bag.svg
  icons/door.svg
  icons/bolt.svg
  icons/lock.svg
  # The form field's, the banner's and the latency pill's drawings.
  icons/user.svg
  icons/envelope.svg
  icons/gift-card.svg
  icons/eye.svg
  icons/eye-off.svg
  icons/error-outline.svg
  icons/warning.svg
  icons/signal-full.svg
  icons/signal-low.svg
  icons/signal-off.svg
)
get_filename_component(FOUNDATION_VIEWS_ASSET_DIR ${CMAKE_CURRENT_LIST_DIR}/../../assets ABSOLUTE)
function(_foundation_views_add_assets)
  set(_files)
  foreach(a IN LISTS FOUNDATION_VIEWS_ASSETS)
    list(APPEND _files ${FOUNDATION_VIEWS_ASSET_DIR}/${a})
    set_source_files_properties(${FOUNDATION_VIEWS_ASSET_DIR}/${a} PROPERTIES QT_RESOURCE_ALIAS assets/${a})
  endforeach()
  qt_add_resources(app_foundation foundation_assets PREFIX / FILES ${_files})
  # The generated type registrations include the headers by their bare names.
  target_include_directories(app_foundation PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/views)
endfunction()
cmake_language(DEFER CALL _foundation_views_add_assets)

# The QR code view draws libqrencode's matrix.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
cmake_language(DEFER CALL target_link_libraries app_foundation PRIVATE PkgConfig::QRENCODE)
