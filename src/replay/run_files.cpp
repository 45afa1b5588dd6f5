/*
 * Works out where recorded runs live on disk and limits how many stay there. state_folder turns
 * two environment values into one folder, on which last_run_path and prepare_run_files build.
 * prepare_run_files fills a RunFiles; keep_as_last_run takes that record once the run is saved,
 * repoints the link and then prunes.
 */
#include "replay/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"

namespace {

bool is_run_file_name(const std::string& name)
{
    const std::string prefix = "run-", suffix = ".trails";
    // Strictly longer, so something must stand between the two: "run-.trails" has exactly 4 + 7
    // characters and is refused.
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string name_of(const std::string& path)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

bool state_folder(const char* xdg_state_home, const char* home, std::string& folder, bool& from_home,
                  std::string& error)
{
    if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
        folder = xdg_state_home;
        from_home = false;
    } else if (home != nullptr && home[0] == '/') {
        folder = std::string(home) + "/.local/state";
        from_home = true;
    } else {
        error = "neither XDG_STATE_HOME nor HOME names a folder";
        return false;
    }
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    folder += "/trails";
    return true;
}

bool last_run_path(const char* xdg_state_home, const char* home, std::string& path, std::string& error)
{
    bool from_home = false;
    if (!state_folder(xdg_state_home, home, path, from_home, error)) {
        error = "cannot find the last run: " + error;
        return false;
    }
    path += "/last-run.trails";
    // Before the first run ends there is no link (and often no folder):
    // that is news to the player, not a fault of the file system.
    struct stat link {};
    // lstat looks at the link itself, so a link to a removed run still passes, as does any other
    // error.
    if (lstat(path.c_str(), &link) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        error = "no run has ended yet";
        return false;
    }
    return true;
}

std::string run_file_name(std::time_t start, long pid)
{
    std::tm utc{};
    gmtime_r(&start, &utc);
    char name[64];
    // Zero-padded fields, largest unit first, make text order time order; the unpadded process
    // number only separates runs of the same second.
    std::snprintf(name, sizeof name, "run-%04d-%02d-%02d-%02d%02d%02d-%ld.trails", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, pid);
    return name;
}

bool prepare_run_files(const char* xdg_state_home, const char* home, std::time_t start, long pid,
                       RunFiles& files, std::string& error)
{
    // Cleared first, so that each early return leaves both paths empty, which keep_as_last_run
    // takes as nothing to do.
    files = RunFiles{};
    std::string folder;
    bool from_home = false;
    if (!state_folder(xdg_state_home, home, folder, from_home, error)) {
        return false;
    }
    // The state folder may be made, a home folder never: a HOME that does
    // not exist is a mistake in the environment, and / may be writable.
    if (from_home && !is_folder(home)) {
        error = "the home folder " + std::string(home) + " does not exist";
        return false;
    }
    if (!make_folders(folder + "/runs", error)) {
        return false;
    }
    files.run = folder + "/runs/" + run_file_name(start, pid);
    files.last_run = folder + "/last-run.trails";
    return true;
}

bool keep_as_last_run(const RunFiles& files, std::string& error)
{
    if (files.last_run.empty()) {
        return true;
    }
    const std::string own = name_of(files.run);
    // The target is relative to the link's own folder. A failure here returns before any run is
    // removed.
    if (!replace_with_link(files.last_run, "runs/" + own, error)) {
        return false;
    }
    const std::string runs = files.run.substr(0, files.run.rfind('/'));
    std::vector<std::string> kept;
    for (const std::string& name : names_in(runs)) {
        // Temporary files of saves under way end in more than ".trails".
        if (is_run_file_name(name)) {
            kept.push_back(name);
        }
    }
    // Names sort by start time: the oldest come first.
    for (std::size_t i = 0; i + max_kept_runs < kept.size(); ++i) {
        // With 103 names, i takes 0, 1 and 2. A long run may itself be among the oldest; skipping
        // it leaves one file over the limit.
        if (kept[i] != own) {
            std::remove((runs + "/" + kept[i]).c_str());
        }
    }
    return true;
}

std::string replay_window_title(const std::string& path)
{
    std::string file = path;
    // realpath follows the link and allocates its result, hence the free; if it fails, the given
    // path is used.
    if (char* real = realpath(path.c_str(), nullptr)) {
        file = real;
        std::free(real);
    }
    return "trails - replay of " + name_of(file);
}
