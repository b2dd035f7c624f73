#pragma once
// A copy of one folder of the build's generated assets (sounds or sprites) in a temporary folder of this
// process, to damage in tests; removed with the object.

#include "engine/core/Paths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace bl::content {

class AssetCopy {
public:
    AssetCopy(const std::string& folder, const std::string& manifest)
        : _path(std::filesystem::temp_directory_path() / ("bl-assets-" + folder + "-" + std::to_string(::getpid()))),
          _manifest(_path / manifest) {
        std::filesystem::remove_all(_path);
        std::filesystem::copy(AssetDir() / folder, _path, std::filesystem::copy_options::recursive);
    }
    ~AssetCopy() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    AssetCopy(const AssetCopy&) = delete;
    AssetCopy& operator=(const AssetCopy&) = delete;

    const std::filesystem::path& path() const { return _path; }

    nlohmann::json Manifest() const {
        std::ifstream in(_manifest);
        return nlohmann::json::parse(in);
    }
    void SetManifest(const nlohmann::json& manifest) const { std::ofstream(_manifest) << manifest.dump(1); }
    /// The manifest's entry for `name`.
    nlohmann::json& Entry(nlohmann::json& manifest, const std::string& name) const {
        for (nlohmann::json& entry : manifest) {
            if (entry["name"] == name) {
                return entry;
            }
        }
        ADD_FAILURE() << "no manifest entry " << name;
        return manifest;
    }
    /// Keeps the first `bytes` bytes of a file.
    void Truncate(const std::string& file, size_t bytes) const { std::filesystem::resize_file(_path / file, bytes); }
    void Write(const std::string& file, const std::string& content) const {
        std::ofstream(_path / file, std::ios::binary) << content;
    }

private:
    std::filesystem::path _path;
    std::filesystem::path _manifest;
};

} // namespace bl::content
