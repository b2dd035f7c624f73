// bottleline-server: the game's online services (players, leaderboards, achievements, analytics) and,
// with --site, the browser build, from one origin.

#include "server/Api.h"
#include "server/HttpServer.h"
#include "server/IndexReloader.h"
#include "server/Metrics.h"
#include "server/RankIndex.h"
#include "server/ReplayChecks.h"
#include "server/Secrets.h"
#include "server/Store.h"
#include "server/TokenCache.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace bl::server;

// Takes the line without its newline, which the format adds. The IndexReloader is handed this same
// function, so its lines carry the server's prefix too.
void Log(const std::string& line) {
    std::fprintf(stderr, "bottleline-server: %s\n", line.c_str());
    std::fflush(stderr);
}

// Wall-clock time in milliseconds since the Unix epoch. It can jump when the system clock is set,
// which is why main times the index rebuild with steady_clock instead.
Millis Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The per-user data folder: $XDG_DATA_HOME/bottleline-server, or ~/.local/share/bottleline-server.
fs::path DefaultDataFolder() {
    // Only an absolute path counts: a relative or empty XDG_DATA_HOME is ignored and HOME is tried
    // next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "bottleline-server";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return fs::path(home) / ".local" / "share" / "bottleline-server";
    }
    // With neither variable usable, the folder goes below the directory the server was started in.
    return fs::current_path() / "bottleline-server";
}

bool ParseListen(const std::string& text, HttpOptions& http, std::string& why) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        why = "--listen takes HOST:PORT, e.g. 127.0.0.1:8787";
        return false;
    }
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string port = text.substr(colon + 1);
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // No digits leave `end` at the start, and trailing text such as "80x" leaves it before the
    // terminator. A number too large for long comes back from strtol as the largest long, so the
    // range test refuses it as well. Port 0 is allowed.
    if (end == port.c_str() || *end != '\0' || value < 0 || value > 65535) {
        why = "--listen: " + port + " is not a port number (0 to 65535)";
        return false;
    }
    http.host = host;
    http.port = static_cast<uint16_t>(value);
    return true;
}

// Returns the file's whole text without the line ends and spaces at its end, so a file written by
// an editor or echo works. On failure it returns nullopt and sets `why`, which names the file but
// never repeats the token.
std::optional<std::string> ReadAdminToken(const std::string& file, std::string& why) {
    std::ifstream in(file);
    if (!in) {
        why = "cannot read the admin token file " + file;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string token = text.str();
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r' || token.back() == ' ')) {
        token.pop_back();
    }
    // The length is counted after trimming. White space still inside means a second line or
    // several words; a tab at the end is refused here too, since the loop above does not strip it.
    if (token.size() < 16 || token.find_first_of(" \t\r\n") != std::string::npos) {
        why = "the admin token in " + file + " must be one line of at least 16 characters without spaces";
        return std::nullopt;
    }
    return token;
}

} // namespace

int main(int argc, char** argv) {
    // Decided before the option parser is built, because a worker has its own options and needs no
    // store, index or socket to listen on. Shifting argv by one puts "--verify-worker" in the
    // program name's place, so RunVerifyWorker finds its name and value pairs from index 1.
    if (argc > 1 && std::string_view(argv[1]) == "--verify-worker") {
        return RunVerifyWorker(argc - 1, argv + 1);
    }
    CLI::App app{"bottleline-server: Bottleline's online services and, with --site, the browser game.",
                 "bottleline-server"};
    app.set_version_flag("--version", "bottleline-server " BL_SERVER_VERSION);
    std::string listen = "127.0.0.1:8787";
    std::string db;
    std::string site;
    std::vector<std::string> origins;
    std::string adminTokenFile;
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
    int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    double requestTimeout = 10.0;
    ApiOptions api;
    api.version = BL_SERVER_VERSION;
    ReplayWorkerOptions checks;
    // Half the cores, rounded down: 12 cores give 6 workers, while 1 core gives 0, which the clamp
    // raises to 1.
    checks.workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u));
    app.add_option("--listen", listen, "Address and port to serve on (default 127.0.0.1:8787)");
    app.add_option("--db", db,
                   "The store: sqlite:PATH or a path (default: bottleline.db in the user's data folder), or "
                   "postgresql://...");
    app.add_option("--site", site, "Serve this folder (the browser build's site) from /");
    app.add_option("--origin", origins,
                   "An origin allowed to call the API from a browser (CORS); repeatable");
    app.add_option("--admin-token-file", adminTokenFile,
                   "A file holding the admin token; without it the /admin routes are off");
    app.add_option("--threads", threads, "Network threads (default: the cores, at most 8)")
        ->check(CLI::Range(1, 256));
    app.add_option(
           "--request-timeout", requestTimeout,
           "Seconds a client has to send a whole request (and an idle connection stays open); default 10")
        ->check(CLI::Range(0.1, 3600.0));
    app.add_option(
           "--rate-per-address", api.addressPerSecond,
           "Requests per second allowed from one address (burst 4x); 0 turns the limit off (default 200)")
        ->check(CLI::Range(0.0, 1e9));
    app.add_option(
           "--rate-per-player", api.tokenPerSecond,
           "Requests per second allowed for one player token (burst 6x); 0 turns the limit off (default 20)")
        ->check(CLI::Range(0.0, 1e9));
    app.add_option(
           "--verify-workers", checks.workers,
           "Processes that re-simulate the replays sent with scores (default: half the cores, at most 8)")
        ->check(CLI::Range(1, 256));
    app.add_option("--verify-queue", checks.queueLimit,
                   "Replays that may wait for a worker; more are answered 503 (default 64)")
        ->check(CLI::Range(1, 100000));
    app.add_option("--verify-seconds", checks.realSeconds,
                   "Real seconds one replay's check may take; a slower one is answered 503, to try again (default 10)")
        ->check(CLI::Range(0.1, 600.0));
    // The upper bound, 1 << 20 MiB, is 1 TiB. The range has to let 0 through, since
    // RunVerifyWorker sets no RLIMIT_AS when its limit is 0.
    app.add_option("--verify-memory-mib", checks.memoryMiB,
                   "The address space of a worker process in MiB, 0 for no limit (default 512)")
        ->check(CLI::Range(0, 1 << 20));
    bool rankUnverified = false;
    app.add_flag("--rank-unverified", rankUnverified,
                 "Rank every score, proven by its replay or not (a private or test server); by default only "
                 "verified scores are ranked");
    app.add_flag("--trust-forwarded-for", api.trustForwardedFor,
                 "Take the caller's address from X-Forwarded-For (only behind a reverse proxy that sets it)");
    // The help and version exceptions derive from ParseError, so they must be caught first;
    // app.exit prints their text and gives exit code 0. Below, code 2 stands for settings that
    // cannot be used and code 1 for a failure while starting up.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "bottleline-server: %s\n", e.what());
        return 2;
    }
    // Worked out after parsing so that the bursts follow the rates actually chosen: 200 per second
    // gives a burst of 800 per address, and 20 gives 120 per token.
    api.addressBurst = api.addressPerSecond * 4;
    api.tokenBurst = api.tokenPerSecond * 6;
    api.origins = origins;
    for (const std::string& origin : origins) {
        // A browser's Origin header has no slash at its end, so an origin given with one is
        // refused at the start. The prefix test comes first, so back() is never called on an empty
        // string.
        if (!(origin.starts_with("http://") || origin.starts_with("https://")) || origin.back() == '/') {
            std::fprintf(stderr,
                         "bottleline-server: --origin takes an origin like https://example.org, not %s\n",
                         origin.c_str());
            return 2;
        }
    }
    HttpOptions http;
    http.threads = threads;
    // Converted by way of a double, so fractions of a second survive: 0.1 becomes 100 ms.
    http.requestTimeout = std::chrono::milliseconds(static_cast<int64_t>(requestTimeout * 1000));
    std::string why;
    if (!ParseListen(listen, http, why)) {
        std::fprintf(stderr, "bottleline-server: %s\n", why.c_str());
        return 2;
    }
    // A token file that was named but cannot be used stops the start, rather than letting the
    // server run with the admin routes silently off.
    if (!adminTokenFile.empty()) {
        api.adminToken = ReadAdminToken(adminTokenFile, why);
        if (!api.adminToken) {
            std::fprintf(stderr, "bottleline-server: %s\n", why.c_str());
            return 2;
        }
    }
    std::optional<Site> siteFolder;
    if (!site.empty()) {
        siteFolder = Site::Open(site, why);
        if (!siteFolder) {
            std::fprintf(stderr, "bottleline-server: %s\n", why.c_str());
            return 2;
        }
    }
    // libsodium has to be initialised before its other functions are used, so this comes before
    // the store is opened and any request is served.
    if (!InitSecrets()) {
        Log("cannot initialise libsodium");
        return 1;
    }
    // Only the default location has its folder made here; a store given with --db is passed on as
    // it stands. A folder that already exists is not an error.
    if (db.empty()) {
        const fs::path folder = DefaultDataFolder();
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            Log("cannot make the data folder " + folder.string() + ": " + error.message());
            return 1;
        }
        db = "sqlite:" + (folder / "bottleline.db").string();
    }
    // Every request with a token needs its player: the cache keeps the database out of the busy routes.
    std::unique_ptr<Store> store = WithTokenCache(OpenStore(db, why));
    // A failed OpenStore comes through WithTokenCache as nullptr, with the reason in `why`.
    if (!store) {
        std::fprintf(stderr, "bottleline-server: %s\n", why.c_str());
        return 2;
    }

    // The store is given the address of `index` and a callback that refers to `metrics`. Both are
    // declared after the store and so are destroyed before it; therefore, once Start has
    // succeeded, each way out of main calls store->Stop() first.
    Metrics metrics;
    RankIndex index(rankUnverified);
    store->SetListener(&index);
    store->SetBatchObserver([&metrics](std::size_t writes) { metrics.RecordBatch(writes); });
    if (!store->Start(why)) {
        Log("store fault: " + why);
        return 1;
    }
    const auto rebuildStarted = std::chrono::steady_clock::now();
    // Runs before the HTTP server starts, so no request is answered from an index that has not
    // been loaded.
    if (!index.Rebuild(*store, Now(), why)) {
        Log("store fault: cannot load the leaderboards: " + why);
        store->Stop();
        return 1;
    }
    const double rebuildSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - rebuildStarted).count();
    // The reloader works on the same index and store, so both ways out below stop it before the
    // store.
    IndexReloader reloader(index, *store, Now, Log);
    index.SetResyncHandler([&reloader] { reloader.Request(); });

    std::error_code self;
    // On Linux this link names the running binary, whatever argv[0] or the current directory says.
    // The checks run in processes of this same executable, which enter through the --verify-worker
    // branch at the top of main.
    checks.executable = fs::read_symlink("/proc/self/exe", self).string();
    // Held by pointer so that it can be destroyed at a chosen moment, before the reloader and the
    // store stop, rather than at the end of main. `api.replays` is only a plain pointer to it.
    auto replayChecks = std::make_unique<ReplayWorkerPool>(checks);
    api.replays = replayChecks.get();
    Api handlers(*store, index, metrics, Now, api, std::move(siteFolder));
    HttpServer server(handlers, http);
    // A start that fails, for example because the port is taken, unwinds in the same order as a
    // normal stop: checks, reloader, store.
    if (!server.Start(why)) {
        Log(why);
        replayChecks.reset();
        reloader.Stop();
        store->Stop();
        return 1;
    }
    // snprintf cuts the line at 255 characters if a long host makes it longer. The port comes from
    // the server and not from `http`, because with port 0 the system picks the real one.
    char started[256];
    std::snprintf(
        started, sizeof started,
        "started %s on %s:%u, store %s, %lld players and %lld ranked entries loaded in %.2f s, %d threads%s",
        BL_SERVER_VERSION, http.host.c_str(), static_cast<unsigned>(server.Port()),
        std::string(store->Kind()).c_str(), static_cast<long long>(index.Players()),
        static_cast<long long>(index.Size()), rebuildSeconds, http.threads,
        site.empty() ? "" : ", serving the site");
    Log(started);
    // Returns only when the server is to stop; everything after it is the shutdown.
    server.Run(true);
    Log("stopping: committing what is queued");
    // Checks still waiting are answered 503 (their clients send them again); then the store's writes.
    replayChecks.reset();
    reloader.Stop();
    store->Stop();
    Log("stopped");
    return 0;
}
