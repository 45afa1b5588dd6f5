#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
