/*
 * Looks at, reads and replaces files and folders through POSIX calls. Failures come back as return
 * values, mostly with a short reason in `error`. No state is kept between calls, but `errno` links
 * the steps: `reason` turns its current value into text, so it must run before another call
 * changes it. Reading goes through `read_whole_file`, whose outcomes `read_small_file` turns into
 * messages. Files and links are replaced by making the new one under a temporary name beside the
 * old and renaming it over, so the old one stays until the new one is complete.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// "a.cfg" gives ".", "/a.cfg" gives "/", and "/x/a.cfg" gives "/x".
std::string folder_of(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool is_folder(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as one; any failure to look counts
    // as no folder.
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folders(const std::string& folder, std::string& error)
{
    // Each parent in turn, as mkdir -p does.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        // For "/a/b" the parts are "/a", then "/a/b": the search starts at 1 to pass over the
        // root's slash, and on the last round `slash` is npos, which makes substr take the whole
        // path.
        std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    // EEXIST also comes when a plain file has the name, so the end result is checked here. An
    // empty `folder` fails here too.
    if (!is_folder(folder)) {
        error = folder + " is not a folder";
        return false;
    }
    return true;
}

bool can_write_file(const std::string& path, std::string& error)
{
    if (path.empty() || path.back() == '/' || is_folder(path)) {
        error = "is a folder";
        return false;
    }
    // The same kind of file the save makes beside it, made and taken away.
    std::string probe = path + ".XXXXXX";
    // mkstemp writes the name it chose into `probe`, which the unlink below relies on. Success
    // shows that the folder takes new files; the rights of a file already at `path` are not looked
    // at.
    int fd = mkstemp(probe.data());
    if (fd < 0) {
        int why = errno;
        if (why == ENOENT) {
            error = folder_of(path) + " does not exist";
        } else if (why == ENOTDIR) {
            error = folder_of(path) + " is not a folder";
        } else {
            error = std::strerror(why);
        }
        return false;
    }
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool replace_with_link(const std::string& link, const std::string& target, std::string& error)
{
    // A name of our own beside the link: the process id keeps two games
    // ending at once apart.
    std::string temp = link + "." + std::to_string(getpid()) + ".new";
    // A leftover of this name would make symlink fail with EEXIST. Usually there is none, so the
    // result is ignored.
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = std::string("cannot make a link beside it: ") + std::strerror(errno);
        return false;
    }
    // rename acts on the link itself, not on what it points to, and swaps it in one step, so the
    // name is never absent.
    if (rename(temp.c_str(), link.c_str()) != 0) {
        error = std::string("cannot replace it: ") + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        // A folder that cannot be opened looks the same to the caller as an empty one.
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

std::string reason(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool config_file_path(const char* xdg_config_home, const char* home, const std::string& name, std::string& path,
                      std::string& error)
{
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME. The path is only put together
    // here; nothing is created or checked.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
        path = std::string(xdg_config_home) + "/trails/" + name;
        return true;
    }
    if (home != nullptr && home[0] != '\0') {
        path = std::string(home) + "/.config/trails/" + name;
        return true;
    }
    error = "neither XDG_CONFIG_HOME nor HOME names a folder";
    return false;
}

FileRead read_whole_file(const std::string& path, std::size_t max_bytes, std::string& bytes)
{
    bytes.clear();
    FileRead result;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.outcome = FileRead::Outcome::cannot_open;
        result.error_number = errno;
        return result;
    }
    struct stat info {};
    // Asking the open descriptor, not the path, ensures that the file examined is the one read,
    // even if the name is given to another meanwhile.
    if (fstat(fd, &info) != 0) {
        result.outcome = FileRead::Outcome::cannot_look;
        result.error_number = errno;
    } else if (S_ISDIR(info.st_mode)) {
        result.outcome = FileRead::Outcome::folder;
    } else if (!S_ISREG(info.st_mode)) {
        result.outcome = FileRead::Outcome::not_regular;
    } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        result.outcome = FileRead::Outcome::too_large;
        result.size = static_cast<std::uint64_t>(info.st_size);
    } else {
        // Read in pieces up to one byte past the cap, whatever fstat said: the
        // file may grow meanwhile.
        char piece[65536];
        for (;;) {
            const ssize_t got = read(fd, piece, sizeof piece);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                result.outcome = FileRead::Outcome::cannot_read;
                result.error_number = errno;
                break;
            }
            if (got == 0) {
                break;
            }
            bytes.append(piece, static_cast<std::size_t>(got));
            // Checked after each piece is added, so `bytes` may briefly exceed the cap by up to a
            // piece. `size` is not set on this way out.
            if (bytes.size() > max_bytes) {
                result.outcome = FileRead::Outcome::too_large;
                break;
            }
        }
    }
    close(fd);
    // A failure midway must not hand over part of a file.
    if (result.outcome != FileRead::Outcome::read) {
        bytes.clear();
    }
    return result;
}

ReadResult read_small_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error)
{
    const FileRead got = read_whole_file(path, max_bytes, text);
    // Closing the file may have changed errno, so the saved number is put back for `reason`.
    errno = got.error_number;
    switch (got.outcome) {
    case FileRead::Outcome::read:
        return ReadResult::read;
    case FileRead::Outcome::cannot_open:
        if (got.error_number == ENOENT) {
            // A missing file is kept apart from a failure and leaves `error` untouched.
            return ReadResult::missing;
        }
        error = reason("cannot open it");
        break;
    case FileRead::Outcome::cannot_look:
        error = reason("cannot look at it");
        break;
    case FileRead::Outcome::folder:
        error = "it is a folder, not a file";
        break;
    case FileRead::Outcome::not_regular:
        error = "it is not a regular file";
        break;
    case FileRead::Outcome::too_large:
        error = "it is larger than " + std::to_string(max_bytes / 1024) + " KiB";
        break;
    case FileRead::Outcome::cannot_read:
        error = reason("cannot read it");
        break;
    }
    return ReadResult::failed;
}

bool save_file_atomically(const std::string& path, std::string_view bytes, std::string& error)
{
    // Being in the same folder keeps both names on one file system, which rename needs.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = reason("cannot create a file beside it");
        return false;
    }
    // mkstemp makes the file private; the file keeps the rights the user's
    // files usually get.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // file gets 0644.
    umask(mask);
    bool ok = true;
    if (fchmod(fd, 0666 & ~mask) != 0) {
        error = reason("cannot set its rights");
        ok = false;
    }
    // write may take less than asked: if 4096 of 10000 bytes go, the next round offers the
    // remaining 5904.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message.
            errno = wrote < 0 ? errno : ENOSPC;
            error = reason("cannot write");
            ok = false;
        } else {
            done += static_cast<std::size_t>(wrote);
        }
    }
    // The contents must be on disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (ok && fsync(fd) != 0) {
        error = reason("cannot flush to disk");
        ok = false;
    }
    // Closed even after a failure, but then the first error's text is kept.
    if (close(fd) != 0 && ok) {
        error = reason("cannot write");
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = reason("cannot replace it");
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so trouble here does not turn the save into a failure.
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
