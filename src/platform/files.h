#pragma once

#include <string>
#include <vector>

// Plain file-system steps shared by the recorder's run files: folders made
// as mkdir -p does, a check that a file can be made beside a path, a link
// swapped in at once, a folder's names. Paths are as the caller gives them;
// every failure comes back as one line without the path's own name unless
// said otherwise. Needs no display: the game and the tests use the same.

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
