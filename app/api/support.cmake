# Notices and support tickets: their records and ticket helpers, the service calls and
# the provider's methods.
set(API_SUPPORT_SOURCES
  supportrecords.h supportrecords.cpp
  apiservice_support.cpp
  apiprovider_support.cpp
)
