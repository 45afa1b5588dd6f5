#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folders(const std::string& folder, std::string& error)
{
    // Each parent in turn, as mkdir -p does.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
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
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = std::string("cannot make a link beside it: ") + std::strerror(errno);
        return false;
    }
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

ReadResult read_small_file(const std::string& path, std::size_t max_bytes, std::string& text, std::string& error)
{
    text.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ReadResult::missing;
        }
        error = reason("cannot open it");
        return ReadResult::failed;
    }
    struct stat info {};
    ReadResult result = ReadResult::read;
    if (fstat(fd, &info) != 0) {
        error = reason("cannot look at it");
        result = ReadResult::failed;
    } else if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file";
        result = ReadResult::failed;
    } else if (static_cast<unsigned long long>(info.st_size) > max_bytes) {
        error = "it is larger than " + std::to_string(max_bytes / 1024) + " KiB";
        result = ReadResult::failed;
    } else {
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = reason("cannot read it");
                result = ReadResult::failed;
                break;
            }
            if (got == 0) {
                break;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            // It grew while being read.
            if (text.size() > max_bytes) {
                error = "it is larger than " + std::to_string(max_bytes / 1024) + " KiB";
                result = ReadResult::failed;
                break;
            }
        }
    }
    close(fd);
    if (result != ReadResult::read) {
        text.clear();
    }
    return result;
}

bool save_file_atomically(const std::string& path, const std::string& text, std::string& error)
{
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), error)) {
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = reason(("cannot create a file beside " + path).c_str());
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            error = reason(("cannot write " + temporary).c_str());
            ok = false;
        } else {
            done += static_cast<std::size_t>(wrote);
        }
    }
    // The file keeps the user's usual rights, not mkstemp's 0600.
    if (ok && fchmod(fd, 0644) != 0) {
        error = reason(("cannot set the rights of " + temporary).c_str());
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        error = reason(("cannot write " + temporary).c_str());
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = reason(("cannot write " + temporary).c_str());
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = reason(("cannot replace " + path).c_str());
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
    }
    return ok;
}
