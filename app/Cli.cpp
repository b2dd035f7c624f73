/*
 * Parses the command line with CLI11, turns its text values into option structs and passes them to
 * the chosen command, whose return value becomes the exit status. sim and shot each fill a SimArgs
 * that ToOptions converts into SimOptions; with --replay, ToReplayOptions then builds on that
 * result, so it has to run second. Left-over words are refused first, then the assets are looked
 * for, and only then are texts such as sizes and bot rules parsed. Without a subcommand the game
 * is played. Bad usage or input ends in status 2 and missing assets in 1, with the reason on
 * stderr.
 */
#include "app/Cli.h"

#include "app/GameWiring.h"
#include "app/Play.h"
#include "app/ReplayCommands.h"
#include "app/SimOptions.h"
#include "app/SimRunner.h"
#include "engine/core/Paths.h"
#include "engine/prefs/PrefsKey.h"
#include "engine/prefs/PrefsReport.h"
#include "engine/services/ServicesServer.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace bl::app {
namespace {

// Options shared by sim and shot.
struct SimArgs {
    // 0 means that no --level was given; ToOptions then leaves the level in SimOptions alone.
    int level = 0;
    bool fromStart = false;
    std::string bot = "none";
    std::string input;
    double dt = 1.0 / 60.0;
    uint64_t seed = 1;
    std::string screen = "1920x1080";
    std::string display = "1920x1080";
    std::string dataDir;
    std::string services = "signed-in";
    std::string rating = "allow";
    std::string servicesUrl;
    // Empty lets ToOptions choose the stop condition, which depends on whether a level was given.
    std::string until;
    double maxSeconds = 900.0;
    bool trace = false;
    double sample = 0.0;
    std::string replay;
};

// The options a replay brings with it, which --replay does not take beside it.
constexpr const char* kReplaySetsOptions[] = {"--level", "--from-start", "--bot",      "--input",    "--dt",
                                              "--seed",  "--screen",     "--display", "--services", "--rating"};

// CLI11 keeps references to the fields of `a` and writes to them during the parse, so `a` must
// live until then. sim and shot pass separate structs, which keeps their values apart.
void AddSimOptions(CLI::App& cmd, SimArgs& a) {
    // The range is checked against what the user typed, not against the default: leaving the
    // option out keeps 0, while an explicit --level 0 is a parse error.
    cmd.add_option("--level", a.level, "Play level N (1..16)")->check(CLI::Range(1, 16));
    cmd.add_flag("--from-start", a.fromStart, "Open on the start scene instead of the game scene");
    cmd.add_option("--bot", a.bot, "none or perfect[,skip-wine=K][,skip-water=K][,skip=C1:C2:...]");
    cmd.add_option("--input", a.input, "Input script: lines 'SECONDS HANDLER [ARG]'");
    cmd.add_option("--dt", a.dt, "Frame time in seconds (default 1/60)")->check(CLI::Range(1e-4, 1.0));
    cmd.add_option("--seed", a.seed, "Random seed (default 1)");
    cmd.add_option("--screen", a.screen, "Render size WxH (default 1920x1080)");
    cmd.add_option("--display", a.display, "The display's native size WxH (default 1920x1080)");
    cmd.add_option("--data-dir", a.dataDir, "Data folder (default: a new empty temporary folder)");
    cmd.add_option("--services", a.services, "signed-in, signs-in-after=S or never");
    cmd.add_option("--rating", a.rating, "allow or deny");
    cmd.add_option("--services-url", a.servicesUrl,
                   "Use bottleline-server at URL for game services and analytics (default: on the device)");
    cmd.add_option("--until", a.until, "buttons, seconds=S, event=NAME or scene=NAME");
    cmd.add_option("--max-seconds", a.maxSeconds, "Stop after this much simulated time (default 900)")
        ->check(CLI::Range(0.0, 1e7));
    cmd.add_flag("--trace", a.trace, "Print every record, not only the summary");
    cmd.add_option("--sample", a.sample, "Add a sample record every S seconds")->check(CLI::Range(0.0, 1e6));
    cmd.add_option("--replay", a.replay,
                   "Play a recorded run (a file or a #replay= link) instead of --level, the bot and the input");
}

// With --replay: the recorded run's options, with what the command line adds to show it. Prints the
// problem and returns false when the replay cannot be played.
bool ToReplayOptions(const CLI::App& cmd, const SimArgs& a, SimOptions& o) {
    // count tells whether an option was given, not whether it differs from its default, so --seed
    // 1 is refused too. Each name in the list must exist on the command, because CLI11 throws when
    // asked to count an option it does not know.
    for (const char* name : kReplaySetsOptions) {
        if (cmd.count(name) > 0) {
            std::fprintf(stderr, "bottleline: --replay plays the run as it was recorded; it takes no %s\n", name);
            return false;
        }
    }
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadReplayArgument(a.replay, bytes, problem)) {
        std::fprintf(stderr, "bottleline: %s\n", problem.c_str());
        return false;
    }
    game::ReplayDecodeError error;
    std::optional<game::Replay> replay = game::DecodeReplay(bytes, error);
    if (!replay) {
        std::fprintf(stderr, "bottleline: %s: %s\n", a.replay.c_str(), error.text.c_str());
        return false;
    }
    // A different fingerprint only warns: the run is still played, though its outcome may differ
    // from the recorded one.
    if (replay->fingerprint != game::RulesFingerprint()) {
        std::fprintf(stderr, "bottleline: %s was played under other rules or levels; it may not play out as it did\n",
                     a.replay.c_str());
    }
    // `o` goes in as ToOptions filled it and comes back with the recording applied. The move
    // empties the local replay, so the fingerprint has to be compared before this.
    o = ReplayOptions(std::make_shared<const game::Replay>(std::move(*replay)), o);
    return true;
}

// Turns the parsed arguments into options; prints the problem and returns false when one is bad.
bool ToOptions(const SimArgs& a, SimOptions& o) {
    // Returns false so that a caller can print the problem and leave in one statement.
    auto fail = [](const std::string& problem) {
        std::fprintf(stderr, "bottleline: %s\n", problem.c_str());
        return false;
    };
    // The 0 for "not given" is not copied, since the choice of a stop condition below tests
    // whether o.level is set.
    if (a.level != 0) {
        o.level = a.level;
    }
    o.fromStart = a.fromStart;
    // The Parse, Read and Check helpers return the problem as text, and an empty string means
    // success. ParseSize is the exception: it returns a bool, so its messages are put together
    // here.
    if (std::string p = ParseBot(a.bot, o.bot); !p.empty()) {
        return fail(p);
    }
    if (!a.input.empty()) {
        if (std::string p = ReadInputFile(a.input, o.input); !p.empty()) {
            return fail(p);
        }
    }
    o.dt = a.dt;
    o.seed = a.seed;
    if (!ParseSize(a.screen, o.screenWidth, o.screenHeight)) {
        return fail("--screen needs WxH in pixels, got '" + a.screen + "'");
    }
    if (!ParseSize(a.display, o.displayWidth, o.displayHeight)) {
        return fail("--display needs WxH in pixels, got '" + a.display + "'");
    }
    if (!a.dataDir.empty()) {
        o.dataDir = a.dataDir;
    }
    // The text is only checked at this point and handed on unchanged, so that a bad value ends in
    // status 2 before a run begins. The rating is treated the same way.
    if (std::string p = CheckServices(a.services); !p.empty()) {
        return fail(p);
    }
    o.services = a.services;
    if (std::string p = CheckRating(a.rating); !p.empty()) {
        return fail(p);
    }
    o.rating = a.rating;
    if (!a.servicesUrl.empty()) {
        if (std::string p = services::ServicesServer::CheckBaseUrl(a.servicesUrl); !p.empty()) {
            return fail("--services-url: " + p + ", got '" + a.servicesUrl + "'");
        }
        o.servicesUrl = a.servicesUrl;
    }
    // An explicit --until wins. For example, --level 3 alone stops at Buttons, --level 3 --until
    // seconds=5 uses the given condition, and with neither option o.until keeps its default.
    if (!a.until.empty()) {
        if (std::string p = ParseUntil(a.until, o.until); !p.empty()) {
            return fail(p);
        }
    } else if (o.level) {
        o.until.kind = UntilKind::Buttons;
    }
    o.maxSeconds = a.maxSeconds;
    o.trace = a.trace;
    o.sampleSeconds = a.sample;
    return true;
}

// What CLI11 left over: an unknown option or a stray word. Prints one line naming it; false if there is one.
bool RefuseExtras(const CLI::App& command, const std::string& label) {
    // remaining gives what allow_extras let through the parse. Only the first such word is
    // reported, even when there are several.
    const std::vector<std::string> extras = command.remaining();
    if (extras.empty()) {
        return true;
    }
    const std::string& first = extras.front();
    // A lone "-" is too short to be an option and is reported as a stray word.
    const bool option = first.size() > 1 && first[0] == '-';
    // Only the root app has no parent: `bottleline foo` reports an unknown command, while
    // `bottleline sim foo` reports an unexpected argument.
    const char* what = option                            ? "unknown option"
                       : command.get_parent() == nullptr ? "unknown command"
                                                         : "unexpected argument";
    std::fprintf(stderr, "%s: %s '%s' (see '%s --help')\n", label.c_str(), what, first.c_str(),
                 label.c_str());
    return false;
}

// The commands that need the shipped assets stop at once, saying where they looked, when there are none.
bool HaveAssets() {
    if (FindAssetDir()) {
        return true;
    }
    std::string looked;
    for (const std::filesystem::path& dir : AssetDirCandidates()) {
        // Relative candidates are printed as absolute, normalised paths, so the message does not
        // depend on knowing the working directory.
        looked += (looked.empty() ? "" : ", ") + std::filesystem::absolute(dir).lexically_normal().string();
    }
    // An empty BL_ASSET_DIR counts as unset here and gets the advice to set it.
    std::fprintf(stderr, "bottleline: the game's data (config.json, fonts/) is not in %s%s\n", looked.c_str(),
                 std::getenv("BL_ASSET_DIR") != nullptr && *std::getenv("BL_ASSET_DIR") != '\0'
                     ? " (from BL_ASSET_DIR)"
                     : "; install it with the binary or set BL_ASSET_DIR");
    return false;
}

} // namespace

// The option variables are locals declared ahead of the parse because CLI11 fills them by
// reference; the commands are then tested one after another, and each branch returns.
int RunCommandLine(int argc, char** argv) {
    CLI::App app{"Bottleline: the captain drinks the wine and smashes the water.", "bottleline"};
    // None is allowed, which means play; at most one command can be chosen.
    app.require_subcommand(0, 1);
    // BL_VERSION must be a string literal, since it is joined to the text before it at compile
    // time.
    app.set_version_flag("--version", "bottleline " BL_VERSION);
    // Left-over arguments are refused below, each command naming its own.
    app.allow_extras();

    // The replay command passes this same struct to RunPlay, adding only the recorded run.
    PlayOptions play;
    std::string playSize;
    app.add_option("--data-dir", play.dataDir, "Data folder (default: the per-user preference folder)");
    app.add_flag("--windowed", play.windowed,
                 "Play in a window this time (F11 or Alt+Enter switch; the choice is kept)");
    app.add_option("--size", playSize, "Window size WxH");
    app.add_flag("--fps", play.showFps, "Show the frame-rate overlay");
    app.add_option("--services-url", play.servicesUrl,
                   "Use bottleline-server at URL for game services and analytics (default: on the device)");
    app.add_option("--safe-area", play.safeArea,
                   "Pixels by which the screens stand back from the left and right edges (a notch)")
        ->check(CLI::Range(0, 2000));

    SimArgs simArgs;
    CLI::App* sim = app.add_subcommand("sim", "Run the game headless and print JSON records");
    AddSimOptions(*sim, simArgs);

    SimArgs shotArgs;
    std::string shotOut;
    double shotAt = 0.0;
    CLI::App* shot = app.add_subcommand("shot", "Render what a sim run shows at a moment to a PNG file");
    AddSimOptions(*shot, shotArgs);
    // CLI11 enforces a required option of a subcommand only when that subcommand is used, so the
    // other commands do not need --out.
    shot->add_option("--out", shotOut, "The PNG file to write")->required();
    shot->add_option("--at", shotAt, "Seconds of simulated time")->check(CLI::Range(0.0, 1e6));

    std::string prefsDir;
    CLI::App* prefs = app.add_subcommand("prefs", "Show the preferences store of a data folder");
    prefs->add_option("--data-dir", prefsDir, "Data folder (default: the per-user preference folder)");

    CLI::App* levels = app.add_subcommand("levels", "Print the table of the sixteen levels");

    std::string replaysDir;
    CLI::App* replays = app.add_subcommand("replays", "List the recorded runs kept in a data folder, as JSON lines");
    replays->add_option("--data-dir", replaysDir, "Data folder (default: the per-user preference folder)");

    std::string replayArg;
    bool replayVerify = false;
    CLI::App* replay =
        app.add_subcommand("replay", "Watch a recorded run in a window, or check it (a file or a #replay= link)");
    replay->add_option("replay", replayArg, "The replay file, or a link with #replay=")->required();
    replay->add_flag("--verify", replayVerify,
                     "Play it headless and print what it reaches: exit 0 when that is what it claims, 1 when "
                     "not, 2 when it is not a replay");

    std::string soundsOut;
    CLI::App* sounds = app.add_subcommand("sounds", "Write every synthesised clip as a WAV file");
    sounds->add_option("--out", soundsOut, "The folder to write to")->required();

    IconOptions iconOptions;
    CLI::App* icons = app.add_subcommand("icons", "Paint the game's icon as PNG files, one for each size");
    icons->add_option("--out", iconOptions.folder, "The folder to write to")->required();
    icons
        ->add_option("--sizes", iconOptions.sizes,
                     "Sizes in pixels, comma-separated (default 16,24,32,48,64,128,256,512)")
        ->delimiter(',')
        ->check(CLI::Range(8, 4096));
    icons->add_flag("--maskable", iconOptions.maskable,
                    "Also write maskable forms (full-bleed, the picture in the middle 80 %) for a web "
                    "manifest");

    // The empty filter yields every declared command, whereas get_subcommands() without an
    // argument, used after the parse, yields only those the user named. The loop therefore has to
    // follow the last add_subcommand.
    for (CLI::App* command : app.get_subcommands({})) {
        command->allow_extras();
    }

    try {
        // CLI11 reports --help and --version as exceptions derived from ParseError. Their handlers
        // must stand before the general one, or asking for help would be printed as an error with
        // status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11 has its own exit codes for its errors; they are all replaced by 2, the status for
        // bad usage.
        std::fprintf(stderr, "bottleline: %s\n", e.what());
        return 2;
    }
    // The chosen command goes first, so the message carries its name and points to its own help,
    // such as 'bottleline sim --help'.
    for (const CLI::App* command : app.get_subcommands()) {
        if (!RefuseExtras(*command, "bottleline " + command->get_name())) {
            return 2;
        }
    }
    if (!RefuseExtras(app, "bottleline")) {
        return 2;
    }
    // Play and shot draw with the shipped fonts; sim needs only the preferences key, which the
    // environment may give instead.
    const bool simNeedsAssets = std::getenv(kPrefsKeyEnvironment) == nullptr;
    // A command converts to true when it was named on the command line. With the key in the
    // environment, sim and replay pass without assets; prefs, levels, replays, sounds and icons
    // are not checked at all.
    if ((*shot || app.get_subcommands().empty() || ((*sim || *replay) && simNeedsAssets)) && !HaveAssets()) {
        return 1;
    }

    if (*sim) {
        SimOptions options;
        // The order matters: ToReplayOptions needs the options ToOptions has filled, and runs only
        // with --replay. Both have printed their problem already, so the status is enough.
        if (!ToOptions(simArgs, options) || (!simArgs.replay.empty() && !ToReplayOptions(*sim, simArgs, options))) {
            return 2;
        }
        // Records go to standard output and problems to stderr, so the JSON can be piped on its
        // own.
        SimRunner runner(options, std::cout);
        return runner.Run();
    }
    if (*shot) {
        SimOptions options;
        if (!ToOptions(shotArgs, options) ||
            (!shotArgs.replay.empty() && !ToReplayOptions(*shot, shotArgs, options))) {
            return 2;
        }
        return RunShot(options, shotAt, shotOut);
    }
    if (*prefs) {
        return PrintPrefsReport(ResolveDataDir(prefsDir), std::cout);
    }
    if (*levels) {
        return PrintLevels(std::cout);
    }
    if (*replays) {
        return PrintReplays(ResolveDataDir(replaysDir), std::cout);
    }
    if (*replay) {
        // The check takes the argument as typed, so it comes before the reading and decoding that
        // watching needs.
        if (replayVerify) {
            return VerifyReplayCommand(replayArg, std::cout);
        }
        std::vector<uint8_t> bytes;
        std::string problem;
        game::ReplayDecodeError error;
        std::optional<game::Replay> run;
        if (!ReadReplayArgument(replayArg, bytes, problem)) {
            std::fprintf(stderr, "bottleline: %s\n", problem.c_str());
            return 2;
        }
        if (run = game::DecodeReplay(bytes, error); !run) {
            std::fprintf(stderr, "bottleline: %s: %s\n", replayArg.c_str(), error.text.c_str());
            return 2;
        }
        // The earlier check lets replay through when the environment holds the preferences key,
        // but watching draws with the shipped fonts and needs the assets anyway.
        if (!HaveAssets()) {
            return 1;
        }
        play.replay = std::make_shared<const game::Replay>(std::move(*run));
        return RunPlay(play);
    }
    if (*sounds) {
        return WriteSounds(soundsOut);
    }
    if (*icons) {
        return WriteIcons(iconOptions);
    }
    // Reached only when no command was named. Without --size, width and height stay 0.
    if (!playSize.empty() && !ParseSize(playSize, play.width, play.height)) {
        std::fprintf(stderr, "bottleline: --size needs WxH in pixels, got '%s'\n", playSize.c_str());
        return 2;
    }
    if (!play.servicesUrl.empty()) {
        if (std::string p = services::ServicesServer::CheckBaseUrl(play.servicesUrl); !p.empty()) {
            std::fprintf(stderr, "bottleline: --services-url: %s, got '%s'\n", p.c_str(),
                         play.servicesUrl.c_str());
            return 2;
        }
    }
    return RunPlay(play);
}

} // namespace bl::app
