#pragma once

#include <cstddef>
#include <ctime>
#include <string>

// Where runs are kept. The state folder is $XDG_STATE_HOME/trails, or
// ~/.local/state/trails when that variable is unset or not an absolute path.
// Each run has a file of its own in its runs/ folder, named after the time
// it started (UTC) and the process that played it, so two games played at
// once never write the same file; the newest max_kept_runs are kept.
// last-run.trails beside runs/ is a link to the newest run that has ended.

// Runs kept in runs/; older ones are removed as a run ends.
constexpr std::size_t max_kept_runs = 100;

// Where a run goes. Both empty when it cannot be recorded; `last_run`
// empty when the run goes to a file of the player's choosing (--record).
struct RunFiles {
    // The run's own file, saved at the end of every game and at the end.
    std::string run;
    // The link that --replay-last follows, pointed at `run` when the run ends.
    std::string last_run;
};

// The trails state folder as the two variables' values give it (null when
// unset); false with a reason when neither names a folder. `from_home` says
// which one was used.
bool state_folder(const char* xdg_state_home, const char* home, std::string& folder, bool& from_home,
                  std::string& error);

// The last-run link: <state folder>/last-run.trails. False with a reason
// when there is no state folder, or no link yet ("no run has ended yet");
// a link whose run has gone is left to the reading to report. Called by
// main for --replay-last.
bool last_run_path(const char* xdg_state_home, const char* home, std::string& path, std::string& error);

// The name of a run's file: "run-YYYY-MM-DD-HHMMSS-PID.trails", the time
// the run started in UTC. Names sort in the order the runs started.
std::string run_file_name(std::time_t start, long pid);

// Decides where a run started at `start` by process `pid` is kept, and
// creates runs/ (and the state folder) when missing, but never a home
// folder: a HOME that does not exist gives no place. On failure `files` is
// empty and `error` is the reason for the one warning at the run's end.
// Called by the run once its answers are known, unless --record names a file.
bool prepare_run_files(const char* xdg_state_home, const char* home, std::time_t start, long pid,
                       RunFiles& files, std::string& error);

// Points the last-run link at the run that has just ended and removes the
// oldest runs beyond max_kept_runs (never the run itself, never files
// being written). Called by the run after its last save succeeded.
bool keep_as_last_run(const RunFiles& files, std::string& error);

// The title of the window that shows the replay at `path`: "trails - replay
// of NAME", NAME being the file's own name, the run's file when `path` is
// the last-run link. Called by main before the replay's window opens.
std::string replay_window_title(const std::string& path);
