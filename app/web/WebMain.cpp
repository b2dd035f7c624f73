// The browser build's entry: the game played in the page's canvas, one frame per animation frame that
// the frame pacer lets through. For tests, the page's URL takes `?trace=1`, which prints every record of
// `sim --trace` to the console, one JSON line each; `&sample=S`, which adds a `sample` record every S
// seconds of play; and, with trace=1 only, `&level=N`, which unlocks and plays level N as `sim --level N`,
// and `&dt=S`, which advances the game by S seconds at each frame it runs, as `sim --dt S` does, so that
// a test's taps meet the same frames however slowly the browser draws.
#include "app/Play.h"
#include "content/art/Sprites.h"
#include "content/sounds/SoundBank.h"
#include "engine/core/Application.h"
#include "engine/core/Language.h"
#include "engine/core/LateAssets.h"
#include "engine/core/Log.h"
#include "engine/core/SystemPreferences.h"
#include "engine/platform/BrowserPage.h"
#include "engine/platform/FramePacer.h"
#include "engine/platform/FrameSnapper.h"
#include "engine/platform/HttpTransports.h"
#include "engine/platform/SdlPlatform.h"
#include "engine/platform/SystemLocales.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/services/wire/Wire.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIAutomation.h"
#include "engine/ui/UISystem.h"
#include "game/LanguageChoice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bl;

double ParseSeconds(const std::string& text) {
    if (text.empty()) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(value > 0.0) || value > 1e6) {
        std::fprintf(stderr, "bottleline: ignoring sample=%s (not a number of seconds)\n", text.c_str());
        return 0.0;
    }
    return value;
}

int ParseLevel(const std::string& text) {
    if (text.empty()) {
        return 0;
    }
    char* end = nullptr;
    const long level = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || level < 1 || level > 16) {
        std::fprintf(stderr, "bottleline: ignoring level=%s (levels are 1 to 16)\n", text.c_str());
        return 0;
    }
    return static_cast<int>(level);
}

// Whether the page is served by bottleline-server: its own origin answers GET /v1/health. The game
// opens once the answer is in, or after a few seconds without one, with the local services then.
struct ServerProbe {
    static constexpr double kWaitSeconds = 3.0;
    std::unique_ptr<services::HttpTransport> transport;
    double startedAt = 0.0;
    bool done = true;
    std::string servicesUrl;
};

// The main thread's work in each game frame, in milliseconds, for the browser test's figures: the game's
// own, and the trace's (a test's records, `?trace=1`), which a player's page never does. Bounded: the
// last kFramesKept frames at most (over an hour at 60 frames a second); s_firstKept is the number (from
// 1) of the oldest frame kept.
constexpr size_t kFramesKept = size_t{1} << 18;
std::vector<float> s_frameWorkMs;
std::vector<float> s_frameTraceMs;
long s_framesRun = 0;
long s_firstKept = 1;

void NoteFrameWork(double gameMs, double traceMs) {
    if (s_frameWorkMs.size() == kFramesKept) {
        // The older half goes, so that this happens once in a long while.
        const auto half = static_cast<std::ptrdiff_t>(kFramesKept / 2);
        s_frameWorkMs.erase(s_frameWorkMs.begin(), s_frameWorkMs.begin() + half);
        s_frameTraceMs.erase(s_frameTraceMs.begin(), s_frameTraceMs.begin() + half);
        s_firstKept += half;
    }
    s_frameWorkMs.push_back(static_cast<float>(gameMs));
    s_frameTraceMs.push_back(static_cast<float>(traceMs));
    ++s_framesRun;
}

// Each frame whose work took a press to an action button, as many times as it took presses, for the
// browser test's input latency (the page's clock, milliseconds): when the frame before it ended, when this
// one started, and when its work ended, less the trace's (a test's records, which a player's page never
// makes). A touch the page received after the frame before had ended was taken by the first frame that
// could. Bounded: the first kPressFramesKept presses.
struct PressFrame {
    double previousEndMs = 0.0;
    double startMs = 0.0;
    double endMs = 0.0;
};
constexpr size_t kPressFramesKept = 4096;
std::vector<PressFrame> s_pressFrames;
uint64_t s_pressesSeen = 0;
double s_previousFrameEndMs = 0.0;

void NotePressFrame(double startMs, double traceMs) {
    const double endMs = platform::browser::NowSeconds() * 1000.0;
    const double previousEndMs = std::exchange(s_previousFrameEndMs, endMs);
    const UISystem* ui = UISystem::Current();
    if (ui == nullptr || ui->pressDownActions() == s_pressesSeen) {
        return;
    }
    for (; s_pressesSeen < ui->pressDownActions() && s_pressFrames.size() < kPressFramesKept;
         ++s_pressesSeen) {
        s_pressFrames.push_back({previousEndMs, startMs, endMs - traceMs});
    }
    s_pressesSeen = ui->pressDownActions();
}

} // namespace

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page has put the clips into the asset folder (web/page.js): the start scene may decode them, and
// the next scene be built once it has.
extern "C" EMSCRIPTEN_KEEPALIVE void bl_page_assets_arrived() { LateAssets::Arrive(); }

// For tests in the browser: the game's screen (the render size the screens are laid out for), [w, h].
extern "C" EMSCRIPTEN_KEEPALIVE const char* bl_page_screen() {
    static std::string answer;
    answer = nlohmann::json{Screen::width(), Screen::height()}.dump();
    return answer.c_str();
}

// For tests in the browser: the median, 99th percentile and count of the game's work in game frames
// [from, to) (frame numbers as the trace counts them, from 1; of those still kept), and the median and
// 99th percentile of the trace's work in them and of both together, as JSON.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bl_page_frame_work(int from, int to) {
    static std::string answer;
    const int size = static_cast<int>(s_frameWorkMs.size());
    from = static_cast<int>(std::clamp<long>(from - s_firstKept, 0, size));
    to = static_cast<int>(std::clamp<long>(to - s_firstKept, from, size));
    const auto figures = [](std::vector<float> work) {
        std::sort(work.begin(), work.end());
        const auto at = [&work](double q) {
            return work.empty() ? 0.0
                                : static_cast<double>(
                                      work[static_cast<size_t>(q * static_cast<double>(work.size() - 1))]);
        };
        return std::pair{at(0.5), at(0.99)};
    };
    const auto game = figures({s_frameWorkMs.begin() + from, s_frameWorkMs.begin() + to});
    const auto trace = figures({s_frameTraceMs.begin() + from, s_frameTraceMs.begin() + to});
    std::vector<float> both(s_frameWorkMs.begin() + from, s_frameWorkMs.begin() + to);
    for (size_t i = 0; i < both.size(); ++i) {
        both[i] += s_frameTraceMs[static_cast<size_t>(from) + i];
    }
    const auto total = figures(std::move(both));
    answer = nlohmann::json{{"median_ms", game.first},
                            {"p99_ms", game.second},
                            {"trace_median_ms", trace.first},
                            {"trace_p99_ms", trace.second},
                            {"total_median_ms", total.first},
                            {"total_p99_ms", total.second},
                            {"frames", to - from}}
                 .dump();
    return answer.c_str();
}

// For tests in the browser: every frame that took a press to an action button, one entry per press, as
// a JSON array of [end of the frame before, start, end of its work without the trace's] in the page's
// milliseconds (performance.now).
extern "C" EMSCRIPTEN_KEEPALIVE const char* bl_page_press_frames() {
    static std::string answer;
    nlohmann::json frames = nlohmann::json::array();
    for (const PressFrame& frame : s_pressFrames) {
        frames.push_back({frame.previousEndMs, frame.startMs, frame.endMs});
    }
    answer = frames.dump();
    return answer.c_str();
}

// For tests in the browser: where a named element of the screens is, as `sim` samples show places
// ({"active", "corner", "pos", "rect"} in screen pixels, origin bottom-left, and "text" for a text), or
// null when there is no such element. The string stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bl_page_element(const char* name) {
    static std::string answer;
    GameObject* object = FindUIObject(name != nullptr ? name : "");
    const auto* rect = object != nullptr ? dynamic_cast<const RectTransform*>(&object->transform()) : nullptr;
    if (rect == nullptr) {
        answer = "null";
    } else {
        nlohmann::json place = RectSample(*rect);
        place["active"] = object->activeInHierarchy();
        if (const Text* text = object->GetComponent<Text>()) {
            place["text"] = text->text();
        }
        answer = place.dump();
    }
    return answer.c_str();
}
#endif

namespace {

// Opens the game in the page's canvas and runs it at every animation frame the pacer lets through.
void Start(const app::PlayOptions& options, double fixedSeconds) {
    // Both live as long as the page.
    auto* session = new app::PlaySession(options);
    if (session->status() != 0) {
        platform::browser::ShowClosedScreen();
        return;
    }
    platform::browser::Install(session->platform());
    auto* pacer = new platform::FramePacer;
    // The page tells no refresh rate: the snapper's comes from the animation frames' intervals.
    auto* refresh = new platform::RefreshEstimator;
    auto* snapper = new platform::FrameSnapper;
    platform::browser::RunAnimationFrames([session, pacer, refresh, snapper, fixedSeconds](double now) {
        refresh->DisplayFrame(now);
        pacer->SetTargetFrameRate(Application::targetFrameRate());
        if (!pacer->AnimationFrame(now)) {
            return true;
        }
        snapper->SetRefreshPeriod(refresh->period());
        double seconds = pacer->frameSeconds() > 0.0 ? snapper->Step(pacer->frameSeconds()) : 1.0 / 60.0;
        if (fixedSeconds > 0.0) {
            seconds = fixedSeconds;
        }
        const double workStart = platform::browser::NowSeconds();
        const bool more = session->Frame(seconds, pacer->frameSeconds());
        const double traceMs = session->traceSeconds() * 1000.0;
        NoteFrameWork((platform::browser::NowSeconds() - workStart) * 1000.0 - traceMs, traceMs);
        NotePressFrame(workStart * 1000.0, traceMs);
        if (s_framesRun == 1) {
            // The page's loading screen waits for this.
            EM_ASM({
                if (window.Bottleline) window.Bottleline.firstFrame = performance.now();
                var loading = document.getElementById('loading');
                if (loading) loading.hidden = true;
                if (Module['blFirstFrame']) Module['blFirstFrame']();
            });
        }
        if (more) {
            return true;
        }
        // The game quit (the privacy policy refused): a page cannot close itself.
        session->Finish();
        platform::browser::Persist();
        platform::browser::ShowClosedScreen();
        return false;
    });
}

} // namespace

int main() {
    app::PlayOptions options;
    options.trace = platform::browser::QueryParameter("trace") == "1";
    options.sampleSeconds = ParseSeconds(platform::browser::QueryParameter("sample"));
    // Samples are records too: asking for them traces them.
    options.trace = options.trace || options.sampleSeconds > 0.0;
    double fixedSeconds = 0.0;
    if (options.trace) {
        options.level = ParseLevel(platform::browser::QueryParameter("level"));
        fixedSeconds = std::min(ParseSeconds(platform::browser::QueryParameter("dt")), 1.0);
    }
    // A link to a run (#replay=…) plays it first; the game follows when it ends or is left.
    if (const std::string fragment = platform::browser::PageFragment(); fragment.starts_with("#replay=")) {
        const std::optional<std::vector<uint8_t>> bytes = game::ReplayBytesFromLink(fragment);
        game::ReplayDecodeError error{game::ReplayError::NotAReplay, "it holds no replay"};
        std::optional<game::Replay> replay = bytes ? game::DecodeReplay(*bytes, error) : std::nullopt;
        if (replay) {
            options.replay = std::make_shared<const game::Replay>(std::move(*replay));
        } else {
            std::fprintf(stderr, "bottleline: the link's run cannot be played: %s\n", error.text.c_str());
            platform::browser::ClearPageFragment();
        }
    }
    s_frameWorkMs.reserve(1 << 16);
    s_frameTraceMs.reserve(1 << 16);
    // The menu music and the sprites are made here rather than fetched, behind the first frame: painting
    // and synthesising them costs less than their download (and they are the synthesis's own samples,
    // before any codec). The clips come after the first frame in a package the page fetches, while the
    // sprites are painted; the first frame needs only the fonts.
    content::SoundBank::SetMenuTrackComesLater(content::SoundBank::LateTrack::Synthesised);
    content::art::SpriteLibrary::PaintEverySprite();
    LateAssets::ExpectLater();
    // The reduced-motion switch starts as the player's browser asks, until the player sets it.
    SystemPreferences::SetPrefersReducedMotion(platform::browser::PrefersReducedMotion());
    SystemPreferences::SetPreferredLanguages(platform::PreferredLanguages());
    // A language other than English comes from the site when it is chosen (lang/CODE/), and the page's
    // own screens follow the game's.
    game::SetLanguageFetcher([](std::string_view code, std::function<void(bool)> ready) {
        platform::browser::FetchLanguage(code, std::move(ready));
    });
    lang::OnChanged().Add([] { platform::browser::LanguageChanged(lang::Current().code); });

    // Lives as long as the page.
    auto* probe = new ServerProbe;
    if (const std::string origin = platform::browser::PageOrigin(); !origin.empty()) {
        probe->transport = platform::MakeHttpTransport();
        probe->startedAt = platform::browser::NowSeconds();
        probe->done = false;
        probe->transport->Begin({"GET", origin + "/v1/health", "", ""}, [probe, origin](const services::HttpResponse& r) {
            probe->done = true;
            wire::Error error;
            const std::optional<nlohmann::json> body = wire::ParseJsonText(r.body, error);
            const std::optional<wire::Health> health =
                r.status == 200 && body ? wire::Parse<wire::Health>(*body, error) : std::nullopt;
            if (health && health->status == "ok") {
                probe->servicesUrl = origin;
            }
        });
    }

    // A page held upright waits under its "turn your device" cover until it is turned, and the game
    // opens then; from there on the screens follow every change of the canvas (SdlPlatform).
    platform::browser::RunAnimationFrames([options, fixedSeconds, probe](double) mutable {
        if (probe->transport) {
            probe->transport->Poll();
        }
        if (!probe->done && platform::browser::NowSeconds() - probe->startedAt < ServerProbe::kWaitSeconds) {
            return true;
        }
        if (platform::browser::PageIsPortrait()) {
            return true;
        }
        if (!probe->servicesUrl.empty()) {
            std::fprintf(stderr, "bottleline: the game services are %s\n", probe->servicesUrl.c_str());
        }
        options.servicesUrl = probe->servicesUrl;
        Start(options, fixedSeconds);
        return false;
    });
    return 0;
}
