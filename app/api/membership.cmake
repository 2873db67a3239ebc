# The membership record, its traffic quota and the service configuration fetch.
set(API_MEMBERSHIP_SOURCES
  apiprovider_membership.cpp
)
