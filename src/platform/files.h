#pragma once

#include <cstddef>
#include <string>

// Small files the game keeps for the player (its settings), read and
// written so that a bad file never stops the game: reads are bounded and
// never block on something that is not a regular file, and saves replace
// the old file whole or not at all.

// The file `name` in the game's folder of the user's configuration:
// $XDG_CONFIG_HOME/trails/NAME, or ~/.config/trails/NAME when that is unset
// or not an absolute path. Takes the two variables' values (null when
// unset); false with a reason when neither gives a folder.
bool config_file_path(const char* xdg_config_home, const char* home, const std::string& name, std::string& path,
                      std::string& error);

// How reading a small file went.
enum class ReadResult {
    read,     // `text` holds the whole file
    missing,  // there is no such file (not an error: nothing saved yet)
    failed,   // `error` says why: not a regular file, too large, unreadable
};

// Reads the whole of `path` into `text` when it is a regular file of at
// most `max_bytes` bytes. Opens without blocking, so a FIFO or a device
// given as the file is refused rather than waited on.
ReadResult read_small_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error);

// Writes `text` to `path` through a temporary file in the same folder and
// a rename, creating the folder and its parents when missing: a reader
// sees the old file or the new one, never half of one. False with a reason
// when it could not.
bool save_file_atomically(const std::string& path, const std::string& text, std::string& error);
