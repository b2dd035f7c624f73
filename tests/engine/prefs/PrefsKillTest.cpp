// A child process saving in a loop is killed with SIGKILL at random moments; the store must then hold
// the last state the child acknowledged, or the one it was saving.

#include "PrefsTestSupport.h"

#include "engine/core/Log.h"

#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace bl {
namespace {

using test::TestKey;

[[noreturn]] void SaveForever(const std::filesystem::path& folder, int ackFd) {
    Log::SetEchoToStderr(false);
    PlayerPrefs prefs(folder, TestKey());
    prefs.Load();
    int32_t counter = prefs.GetInt("counter", -1000);
    for (;;) {
        ++counter;
        prefs.SetInt("counter", counter);
        // A second key whose size changes, so that files of different lengths follow each other.
        prefs.SetInt("padding" + std::to_string(counter % 7), counter);
        if (prefs.Save() && ::write(ackFd, &counter, sizeof(counter)) != sizeof(counter)) {
            ::_exit(3);
        }
    }
}

TEST(PrefsKill, KilledMidSaveLoadsTheLastAcknowledgedStateOrTheNext) {
    test::TempFolder dir;
    {
        PlayerPrefs prefs(dir.Path(), TestKey());
        prefs.SetInt("counter", 0);
        ASSERT_TRUE(prefs.Save());
    }
    std::mt19937 random(2024);
    int32_t stored = 0;
    for (int round = 0; round < 200; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            SaveForever(dir.Path(), fds[1]);
        }
        ::close(fds[1]);
        // The kill lands at a random moment after the child's first acknowledged save, however slowly a
        // loaded machine starts it, so that every round exercises a save in flight.
        int32_t value = 0;
        ASSERT_EQ(::read(fds[0], &value, sizeof(value)), static_cast<ssize_t>(sizeof(value)));
        int32_t acknowledged = value;
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 10000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;

        while (::read(fds[0], &value, sizeof(value)) == sizeof(value)) {
            acknowledged = value;
        }
        ::close(fds[0]);

        PlayerPrefs prefs(dir.Path(), TestKey());
        const PrefsLoadResult result = prefs.Load();
        ASSERT_TRUE(result.Verified()) << "round " << round;
        ASSERT_TRUE(result.movedAside.empty()) << "round " << round;
        stored = prefs.GetInt("counter", -1);
        ASSERT_TRUE(stored == acknowledged || stored == acknowledged + 1)
            << "round " << round << ": acknowledged " << acknowledged << ", loaded " << stored;
    }
    EXPECT_GE(stored, 200) << "every child should have saved at least once";
}

} // namespace
} // namespace bl
