# C++ sources of the foundation toolkit (clock, async, store, helpers).
set(FOUNDATION_KIT_SOURCES
  clock.h clock.cpp
)
