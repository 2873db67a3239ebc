# The membership record, its traffic quota and the service configuration fetch.
set(API_MEMBERSHIP_SOURCES
  membership.h membership.cpp
  apiservice_membership.cpp
  apiprovider_membership.cpp
)
