#pragma once
// Helpers of the server's tests: a temporary folder that removes itself, a store change recorder, and a
// way to wait for an asynchronous completion.

#include "server/Store.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace bl::server::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return _path; }
    std::string String() const { return _path.string(); }

private:
    std::filesystem::path _path;
};

/// Waits up to 10 s for a completion and returns what it was given.
template <typename T>
StoreResult<T> Await(const std::function<void(Completion<T>)>& start) {
    auto promise = std::make_shared<std::promise<StoreResult<T>>>();
    std::future<StoreResult<T>> future = promise->get_future();
    start([promise](StoreResult<T> result) { promise->set_value(std::move(result)); });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        return StoreResult<T>::Failure("timed out waiting for the store");
    }
    return future.get();
}

/// Keeps every change the store reports, as text lines ("best 1 Highscore all 3").
class RecordingListener final : public ChangeListener {
public:
    void OnPlayerCreated(PlayerKey player, std::string_view name) override;
    void OnBestChanged(const BestRecord& best) override;
    void OnUnlocked(PlayerKey player, std::string_view achievement) override;
    void OnPlayerDeleted(PlayerKey player) override;
    void OnResync() override;
    std::vector<std::string> Lines();

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

} // namespace bl::server::test
