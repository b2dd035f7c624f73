/*
 * Checks the window settings at two levels: which JSON texts the parser accepts, and how loading
 * and saving treat the file in a folder. The file tests share a fixture that gives each of them an
 * empty folder and writes raw text into window.json, so that broken contents can be tried as well
 * as saved ones.
 */
#include "app/WindowSettings.h"
#include "engine/core/Log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace bl::app {
namespace {

class WindowSettingsFiles : public ::testing::Test {
protected:
    WindowSettingsFiles() {
        // The process id and the test's name make the folder distinct, so tests running in
        // parallel processes do not touch each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("bl-window-settings-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~WindowSettingsFiles() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& text) const { std::ofstream(dir / "window.json") << text; }

    std::filesystem::path dir;
};

TEST(WindowSettings, ReadsOnlyAFullScreenFlagAndASensibleSize) {
    struct Case {
        const char* json;
        bool valid;
    };
    // Each rejected entry breaks one thing: a flag that is not a boolean, a missing flag, a width
    // too small, a height too large, a fractional width, an array for an object. The second
    // accepted one shows that unknown keys are ignored.
    const Case cases[] = {
        {R"({"fullScreen":false,"width":1024,"height":600})", true},
        {R"({"fullScreen":true,"width":320,"height":16384,"extra":1})", true},
        {R"({"fullScreen":"no","width":1024,"height":600})", false},
        {R"({"width":1024,"height":600})", false},
        {R"({"fullScreen":false,"width":100,"height":600})", false},
        {R"({"fullScreen":false,"width":1024,"height":99999})", false},
        {R"({"fullScreen":false,"width":1024.5,"height":600})", false},
        {R"([false,1024,600])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowSettingsFromJson(nlohmann::json::parse(c.json)).has_value(), c.valid) << c.json;
    }
}

TEST_F(WindowSettingsFiles, WhatIsSavedIsLoadedAgain) {
    // The folder is still empty here: a missing file means the defaults.
    EXPECT_EQ(LoadWindowSettings(dir), WindowSettings{});
    const WindowSettings left{false, 1111, 622};
    ASSERT_TRUE(SaveWindowSettings(dir, left));
    EXPECT_EQ(LoadWindowSettings(dir), left);
}

TEST_F(WindowSettingsFiles, AnUnusableFileGivesTheDefaultsAndIsSetAsideNotDeleted) {
    for (const char* text : {"{not json", R"({"fullScreen":false,"width":5,"height":5})"}) {
        Write(text);
        LogCapture log;
        EXPECT_EQ(LoadWindowSettings(dir), WindowSettings{}) << text;
        EXPECT_FALSE(std::filesystem::exists(dir / "window.json")) << text;
    }
    int setAside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // A match at position 0 means the name starts with that prefix, whatever follows. Two
        // files are expected, one per bad text, so the second must not overwrite the first.
        setAside += entry.path().filename().string().rfind("window.json.corrupt", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(setAside, 2);
}

} // namespace
} // namespace bl::app
