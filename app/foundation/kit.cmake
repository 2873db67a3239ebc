# C++ sources of the foundation toolkit (clock, async, store, helpers).
find_package(ICU 72 REQUIRED COMPONENTS uc)

set(FOUNDATION_KIT_SOURCES
  clock.h clock.cpp
  async.h
  formaterror.h
  timeutil.h timeutil.cpp
  money.h money.cpp
  variantmaps.h
  preferences.h preferences.cpp
  settingslist.h
  appdatastore.h appdatastore.cpp
  deviceinfo.h deviceinfo.cpp
  startuptrace.h startuptrace.cpp
  tapthrottle.h
  zelmessenger.h zelmessenger.cpp
  responsivescale.h responsivescale.cpp
  formatters.h formatters.cpp
  codeinputmodel.h codeinputmodel.cpp
  subscription.h
  applifecycle.h applifecycle.cpp
  platformservices.h platformservices.cpp
  testharness.h testharness.cpp
  unauthenticated.h unauthenticated.cpp
  navigator.h
  haptics.h haptics.cpp
  resendcountdown.h resendcountdown.cpp
  sharebonusflag.h sharebonusflag.cpp
)

set(FOUNDATION_KIT_QML
  qml/kit/BannerHost.qml
  qml/kit/BannerView.qml
)

# ICU canonicalises the locale tags. The target is made after this file is read, so
# the link is deferred to the end of the directory.
cmake_language(DEFER CALL target_link_libraries app_foundation PUBLIC ICU::uc)
