// The game reads and writes fields of the library's X11 record (_xwin) and
// calls its internal input functions. That record's layout holds for one
// build configuration of the library only; a library built otherwise, with
// the same name and soname, would be misread without a word. The game
// checks, before it touches the record, that the library is the release it
// was built against and that its record is the size the game was compiled
// with.

#include <allegro.h>
#include <xalleg.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "platform/desktop.h"

namespace {

// The path of the loaded library, found among the program's objects.
int find_library(struct dl_phdr_info* object, std::size_t, void* path)
{
    if (object->dlpi_name != nullptr && std::strstr(object->dlpi_name, "liballeg") != nullptr) {
        *static_cast<std::string*>(path) = object->dlpi_name;
        return 1;
    }
    return 0;
}

// The size of the library's own _xwin, as its symbol table says; 0 when it
// cannot be told (then only the release is checked). The program may hold
// a copy of the record of its own, of the size it was compiled with, so
// the library is asked by name.
std::size_t library_record_size()
{
    std::string path;
    dl_iterate_phdr(find_library, &path);
    void* library = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return 0;
    }
    void* record = dlsym(library, "_xwin");
    Dl_info info{};
    void* entry = nullptr;
    std::size_t size = 0;
    if (record != nullptr && dladdr1(record, &info, &entry, RTLD_DL_SYMENT) != 0 && entry != nullptr) {
        size = static_cast<const ElfW(Sym)*>(entry)->st_size;
    }
    dlclose(library);
    return size;
}

}  // namespace

bool library_is_as_built(std::string& problem)
{
    const std::string running = allegro_id;
    if (running.find(ALLEGRO_VERSION_STR) == std::string::npos) {
        problem = "the Allegro library in use (" + running + ") is not release " ALLEGRO_VERSION_STR
                  ", which this game was built against; rebuild the game";
        return false;
    }
    const std::size_t size = library_record_size();
    if (size != 0 && size != sizeof _xwin) {
        problem = "the Allegro library in use was built with another X11 configuration (its X11 record is " +
                  std::to_string(size) + " bytes, " + std::to_string(sizeof _xwin) +
                  " expected); rebuild the game against it";
        return false;
    }
    return true;
}
