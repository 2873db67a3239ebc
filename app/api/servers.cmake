# The server list, the zone choice and the legal documents.
set(API_SERVERS_SOURCES
  apiprovider_servers.cpp
  apiservice_servers.cpp
)
