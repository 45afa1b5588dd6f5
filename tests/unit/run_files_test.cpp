// Where runs are kept: one file per run named by its start, the last-run
// link, the newest runs kept, no home folder made, and a --record file
// checked before the run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "replay/run_files.h"

namespace {

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char name[] = "/tmp/trails-run-files-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

bool exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string link_target(const std::string& path)
{
    char target[512] = {};
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n < 0 ? "" : std::string(target, static_cast<std::size_t>(n));
}

TEST(RunFiles, NamesSortByStartTimeInUtc)
{
    const struct {
        std::time_t start;
        long pid;
        const char* name;
    } cases[] = {
        {0, 42, "run-1970-01-01-000000-42.trails"},
        {1700000000, 7, "run-2023-11-14-221320-7.trails"},
        {1700000001, 7, "run-2023-11-14-221321-7.trails"},
        {4102444799, 4194304, "run-2099-12-31-235959-4194304.trails"},
    };
    std::string previous;
    for (const auto& c : cases) {
        EXPECT_EQ(run_file_name(c.start, c.pid), c.name);
        EXPECT_LT(previous, c.name);
        previous = c.name;
    }
}

TEST(RunFiles, EachRunGetsItsOwnFileInRunsAndTheFoldersAreMade)
{
    TempFolder temp;
    const std::string state = temp.path + "/state";
    RunFiles first, second;
    std::string error;
    // Two games started in the same second by two processes.
    ASSERT_TRUE(prepare_run_files(state.c_str(), nullptr, 1700000000, 100, first, error)) << error;
    ASSERT_TRUE(prepare_run_files(state.c_str(), nullptr, 1700000000, 101, second, error)) << error;
    EXPECT_EQ(first.run, state + "/trails/runs/run-2023-11-14-221320-100.trails");
    EXPECT_NE(first.run, second.run);
    EXPECT_EQ(first.last_run, state + "/trails/last-run.trails");
    EXPECT_TRUE(is_folder(state + "/trails/runs"));

    // From HOME when XDG_STATE_HOME gives nothing.
    RunFiles from_home;
    ASSERT_TRUE(prepare_run_files("relative", temp.path.c_str(), 0, 1, from_home, error)) << error;
    EXPECT_EQ(from_home.run, temp.path + "/.local/state/trails/runs/run-1970-01-01-000000-1.trails");
    EXPECT_TRUE(is_folder(temp.path + "/.local/state/trails/runs"));
}

TEST(RunFiles, AHomeFolderThatDoesNotExistIsNeverMade)
{
    TempFolder temp;
    const std::string home = temp.path + "/nonexistent/dir";
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "not/absolute"}) {
        SCOPED_TRACE(xdg == nullptr ? "(unset)" : xdg);
        RunFiles files{"x", "y"};
        std::string error;
        EXPECT_FALSE(prepare_run_files(xdg, home.c_str(), 0, 1, files, error));
        EXPECT_EQ(error, "the home folder " + home + " does not exist");
        EXPECT_EQ(files.run, "");
        EXPECT_EQ(files.last_run, "");
        EXPECT_FALSE(exists(temp.path + "/nonexistent"));
    }
    // A home that is a file is no home either.
    std::ofstream(temp.path + "/file") << "x";
    RunFiles files;
    std::string error;
    EXPECT_FALSE(prepare_run_files(nullptr, (temp.path + "/file").c_str(), 0, 1, files, error));
}

TEST(RunFiles, TheLastRunLinkFollowsTheRunThatEndedAndTheNewestHundredAreKept)
{
    TempFolder temp;
    const std::string runs = temp.path + "/trails/runs";
    std::string error;
    RunFiles files;
    // 104 older runs, and one save of a game still being played.
    for (int i = 0; i < 104; ++i) {
        ASSERT_TRUE(prepare_run_files(temp.path.c_str(), nullptr, 1000 + i, 5, files, error)) << error;
        std::ofstream(files.run) << i;
    }
    const std::string oldest = runs + "/" + run_file_name(1000, 5);
    const std::string being_saved = oldest + ".Ab12Cd";
    std::ofstream(being_saved) << "partial";

    ASSERT_TRUE(prepare_run_files(temp.path.c_str(), nullptr, 5000, 9, files, error)) << error;
    std::ofstream(files.run) << "newest";
    ASSERT_TRUE(keep_as_last_run(files, error)) << error;

    EXPECT_EQ(link_target(files.last_run), "runs/" + run_file_name(5000, 9));
    std::ifstream through_link(files.last_run);
    std::string text;
    through_link >> text;
    EXPECT_EQ(text, "newest");

    std::vector<std::string> left = names_in(runs);
    // 100 runs and the file being saved; the five oldest runs are gone.
    EXPECT_EQ(left.size(), max_kept_runs + 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(exists(runs + "/" + run_file_name(1000 + i, 5))) << i;
    }
    EXPECT_TRUE(exists(runs + "/" + run_file_name(1005, 5)));
    EXPECT_TRUE(exists(being_saved));

    // A run that ends later takes the link; the one before stays kept.
    RunFiles later;
    ASSERT_TRUE(prepare_run_files(temp.path.c_str(), nullptr, 4000, 10, later, error)) << error;
    std::ofstream(later.run) << "later";
    ASSERT_TRUE(keep_as_last_run(later, error)) << error;
    EXPECT_EQ(link_target(later.last_run), "runs/" + run_file_name(4000, 10));
    EXPECT_TRUE(exists(files.run));
    // Nothing but the link and the runs beside them.
    EXPECT_EQ(names_in(temp.path + "/trails"), (std::vector<std::string>{"last-run.trails", "runs"}));
}

// --replay-last finds the link only once a run has ended; before, the
// player is told so rather than shown the file system's complaint.
TEST(RunFiles, TheLastRunIsFoundOnlyOnceARunHasEnded)
{
    TempFolder temp;
    const std::string state = temp.path + "/state";
    std::string path, error;

    EXPECT_FALSE(last_run_path(state.c_str(), nullptr, path, error)) << "no state folder yet";
    EXPECT_EQ(error, "no run has ended yet");

    RunFiles files;
    ASSERT_TRUE(prepare_run_files(state.c_str(), nullptr, 1000, 5, files, error)) << error;
    std::ofstream(files.run) << "playing";
    error.clear();
    EXPECT_FALSE(last_run_path(state.c_str(), nullptr, path, error)) << "a run is being played, none has ended";
    EXPECT_EQ(error, "no run has ended yet");

    ASSERT_TRUE(keep_as_last_run(files, error)) << error;
    ASSERT_TRUE(last_run_path(state.c_str(), nullptr, path, error)) << error;
    EXPECT_EQ(path, state + "/trails/last-run.trails");

    // A link whose run was removed by hand is still found; reading it says
    // what is wrong.
    ASSERT_EQ(std::remove(files.run.c_str()), 0);
    EXPECT_TRUE(last_run_path(state.c_str(), nullptr, path, error)) << error;

    EXPECT_FALSE(last_run_path(nullptr, "relative", path, error));
    EXPECT_EQ(error, "cannot find the last run: neither XDG_STATE_HOME nor HOME names a folder");
}

TEST(RunFiles, ARecordFileIsCheckedBeforeTheRun)
{
    TempFolder temp;
    std::ofstream(temp.path + "/file") << "x";
    mkdir((temp.path + "/folder").c_str(), 0700);
    const struct {
        std::string path;
        std::string error;  // empty: can be written
    } cases[] = {
        {temp.path + "/run.trails", ""},
        {temp.path + "/file", ""},  // an existing file is replaced
        {temp.path + "/no/such/dir/run.trails", temp.path + "/no/such/dir does not exist"},
        {temp.path + "/file/run.trails", temp.path + "/file is not a folder"},
        {temp.path + "/folder", "is a folder"},
        {temp.path + "/folder/", "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(can_write_file(c.path, error), c.error.empty());
        EXPECT_EQ(error, c.error);
    }
    // The check leaves nothing behind.
    EXPECT_EQ(names_in(temp.path), (std::vector<std::string>{"file", "folder"}));
}

}  // namespace
