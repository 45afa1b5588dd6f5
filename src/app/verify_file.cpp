/*
 * Checks a recorded run in two steps: the file is read into a Replay, and only a successful read
 * is replayed, so status 2 returns before verify_replay starts.
 */
#include "app/verify_file.h"

#include <ostream>

#include "replay/playback.h"
#include "replay/replay_file.h"

bool load_replay_file(const std::string& path, Replay& replay, std::ostream& err)
{
    std::string error;
    if (!read_replay_file(path, replay, error)) {
        err << "trails: " << path << ": " << error << '\n';
        return false;
    }
    return true;
}

int verify_replay_file(const std::string& path, std::ostream& out, std::ostream& err)
{
    Replay replay;
    if (!load_replay_file(path, replay, err)) {
        return 2;
    }
    return verify_replay(replay, out);
}
