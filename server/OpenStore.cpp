/*
 * Chooses the store by the form of the --db value: PostgreSQL URLs go to that store if the build
 * has it, and sqlite: values and plain paths become a SqliteStore. A value refused here gives
 * null, with the reason in `why`.
 */
#include "server/SqliteStore.h"
#include "server/Store.h"

#include <memory>

namespace bl::server {

#ifdef BL_SERVER_POSTGRESQL
// The PostgreSQL store, where this build has it.
std::unique_ptr<Store> OpenPostgresStore(const std::string& url, std::string& why);
#endif

std::unique_ptr<Store> OpenStore(const std::string& url, std::string& why) {
    if (url.starts_with("postgresql://") || url.starts_with("postgres://")) {
#ifdef BL_SERVER_POSTGRESQL
        return OpenPostgresStore(url, why);
#else
        why = "this build of bottleline-server has no PostgreSQL store yet; use --db sqlite:PATH";
        return nullptr;
#endif
    }
    std::string path = url;
    if (path.starts_with("sqlite:")) {
        path = path.substr(7);
        // "sqlite:///abs/path" as well as "sqlite:/abs/path" and "sqlite:relative".
        if (path.starts_with("//")) {
            path = path.substr(2);
        }
    }
    if (path.empty() || path.find("://") != std::string::npos) {
        why = "--db takes sqlite:PATH, a file path, or postgresql://...; not " + url;
        return nullptr;
    }
    return std::make_unique<SqliteStore>(path);
}

} // namespace bl::server
