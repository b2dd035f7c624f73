#pragma once
// A data folder of its own for tests of the services, and what the services left in it.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace bl::scenario {

/// An empty folder in the temporary directory, its own to this process, removed with everything in it at the
/// end.
struct TempFolder {
    explicit TempFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() /
               ("bl-services-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    void Write(const std::string& file, const std::string& text) const { std::ofstream(path / file) << text; }

    /// The names of the files in the folder that begin with `prefix`.
    std::set<std::string> FilesStartingWith(const std::string& prefix) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(prefix)) {
                names.insert(name);
            }
        }
        return names;
    }

    std::filesystem::path path;
};

} // namespace bl::scenario
