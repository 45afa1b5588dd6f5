#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Plain file-system steps shared by the replays, the recorder's run files
// and the settings file: folders made as mkdir -p does, a check that a file
// can be made beside a path, a link swapped in at once, a folder's names,
// the settings file's place, bounded reads and whole-file saves. Paths are
// as the caller gives them; every failure comes back as one line without
// the path's own name unless said otherwise. Needs no display: the game and
// the tests use the same.

// True if `path` names an existing folder (following links).
bool is_folder(const std::string& path);

// Creates `folder` and any missing parents (mode 0700, as the XDG folders
// ask). On failure `error` names the part that could not be made.
bool make_folders(const std::string& folder, std::string& error);

// Whether a new file can be made where `path` would go and later renamed to
// it: its folder exists and takes a new file (tried for real, since a
// read-only mount or a full disk answer only then), and `path` is not a
// folder. Called by main for --record before anything is asked.
bool can_write_file(const std::string& path, std::string& error);

// Makes `link` a symbolic link to `target` (taken as written, relative to
// the link's folder when relative) in one step: a new link is made beside
// it and renamed over whatever `link` was, so a reader always finds the old
// file or the new one.
bool replace_with_link(const std::string& link, const std::string& target, std::string& error);

// The names in `folder`, without "." and "..", sorted; empty when it cannot
// be read.
std::vector<std::string> names_in(const std::string& folder);

// The file `name` in the game's folder of the user's configuration:
// $XDG_CONFIG_HOME/trails/NAME, or ~/.config/trails/NAME when that is unset
// or not an absolute path. Takes the two variables' values (null when
// unset); false with a reason when neither gives a folder.
bool config_file_path(const char* xdg_config_home, const char* home, const std::string& name, std::string& path,
                      std::string& error);

// How reading a whole file went, for callers that word it themselves.
struct FileRead {
    enum class Outcome {
        read,         // the bytes hold the whole file
        cannot_open,  // error_number says why (ENOENT: there is no such file)
        cannot_look,  // fstat failed; error_number says why
        folder,       // it is a folder
        not_regular,  // a FIFO, a device, a socket
        too_large,    // larger than the cap: `size` is its size, 0 when it grew while being read
        cannot_read,  // error_number says why
    };
    Outcome outcome = Outcome::read;
    int error_number = 0;
    std::uint64_t size = 0;
};

// Reads the whole of `path` into `bytes` when it is a regular file of at
// most `max_bytes` bytes; `bytes` is empty otherwise. Opens without
// blocking, so a FIFO or a device given as the file is refused rather than
// waited on, and stops one byte past the cap, whatever the file's size
// said, if it grows while being read. The settings file and the replays
// are read through it.
FileRead read_whole_file(const std::string& path, std::size_t max_bytes, std::string& bytes);

// How reading a small file went.
enum class ReadResult {
    read,     // `text` holds the whole file
    missing,  // there is no such file (not an error: nothing saved yet)
    failed,   // `error` says why: not a regular file, too large, unreadable
};

// read_whole_file, worded for the settings file: a missing file is no
// error, any other failure one line in `error`.
ReadResult read_small_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error);

// Writes `bytes` to a new file beside `path`, with the rights the user's
// files usually get (0666 less the umask), flushes it to the disk, renames
// it over `path` and flushes the folder, so that `path` always holds the
// old file or the whole new one, and keeps it after a crash. The folder
// must exist. On failure `path` is untouched and `error` says why, in one
// line without the path. The settings file and the replays are saved
// through it.
bool save_file_atomically(const std::string& path, std::string_view bytes, std::string& error);
