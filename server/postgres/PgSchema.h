#pragma once
// The PostgreSQL store's schema, as numbered migrations run once each, in order, at start. Several nodes
// may start at once: the migrations run under an advisory lock, so exactly one of them applies each.

#include "server/postgres/PgConnection.h"

#include <string>

namespace bl::server::pg {

/// The schema version this build writes.
int SchemaVersion();

/// Brings the database to SchemaVersion(). False with `why` when the database cannot be reached, a
/// migration fails (nothing of it stays), or the database is newer than this build.
bool Migrate(PgConnection& connection, std::string& why);

} // namespace bl::server::pg
