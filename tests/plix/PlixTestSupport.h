#pragma once
// A launch of the game for the framework's tests: a fresh engine, the preferences store and the local
// services on one simulated data folder that outlives the launch, and the records they emit.

#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/prefs/PlayerPrefs.h"
#include "engine/prefs/SimulatedPrefsFileSystem.h"
#include "engine/scene/Engine.h"
#include "engine/services/AnalyticsService.h"
#include "engine/services/GameServicesClient.h"
#include "engine/services/Services.h"
#include "plix/singletons/PLIXGameServicesController.h"

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bl::test {

struct Record {
    double t; // real seconds
    std::string type;
    nlohmann::json fields;
};

/// What a launch is configured with.
struct LaunchOptions {
    services::SignInBehaviour signIn{};
    services::AnalyticsInitBehaviour analyticsInit{};
};

class PlixTest : public ::testing::Test {
protected:
    PlixTest() {
        _sink = [this](std::string_view type, nlohmann::json fields) {
            records.push_back({Time::unscaledTime(), std::string(type), std::move(fields)});
        };
        Trace::SetSink(&_sink);
    }
    ~PlixTest() override {
        Quit();
        Trace::SetSink(nullptr);
    }

    /// Starts the application again on the same data folder; nothing of the last launch stays in memory.
    void Launch(LaunchOptions options = {}) {
        Quit();
        Time::Reset();
        Input::Reset();
        Application::Reset();
        Random::InitState(1);
        PrefsKey key;
        key.bytes.fill(0x42);
        prefs = std::make_unique<PlayerPrefs>(fs.Folder(), key, fs);
        prefs->Load();
        PlayerPrefs::SetDefault(prefs.get());
        analytics = std::make_unique<services::AnalyticsService>(fs.Folder(), options.analyticsInit, fs);
        services::AnalyticsService::SetDefault(analytics.get());
        client = std::make_unique<services::GameServicesClient>(fs.Folder(), plix::GameServicesCatalog(),
                                                                options.signIn, fs);
        services::GameServicesClient::SetDefault(client.get());
        engine = std::make_unique<Engine>();
        engine->AddSystem(FramePhase::Input, services::PollDefaultServices);
        engine->RegisterScene("Empty", [](Scene&) {});
        engine->LoadSceneNow("Empty");
        records.clear();
    }

    void Quit() {
        engine.reset();
        client.reset();
        analytics.reset();
        prefs.reset();
        Time::Reset();
    }

    void Frames(int n, double dt = 0.25) {
        for (int i = 0; i < n; ++i) {
            engine->Frame(dt);
        }
    }

    /// The records of one type as "op arg" strings.
    std::vector<std::string> Ops(std::string_view type) const {
        std::vector<std::string> out;
        for (const Record& r : records) {
            if (r.type == type) {
                const nlohmann::json& arg = r.fields["arg"];
                out.push_back(r.fields["op"].get<std::string>() +
                              (arg.is_null() ? "" : " " + (arg.is_string() ? arg.get<std::string>() : arg.dump())));
            }
        }
        return out;
    }

    SimulatedPrefsFileSystem fs{"/data"};
    std::unique_ptr<PlayerPrefs> prefs;
    std::unique_ptr<services::AnalyticsService> analytics;
    std::unique_ptr<services::GameServicesClient> client;
    std::unique_ptr<Engine> engine;
    std::vector<Record> records;

private:
    Trace::Sink _sink;
};

} // namespace bl::test
