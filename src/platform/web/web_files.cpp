// Files between the player and the page: those opened with the page's
// button (its hidden file input, #run-file) or dropped anywhere on the
// page wait in a queue, read whole, until the game takes them; a download
// is a link to the bytes, clicked at once.

#include <emscripten.h>

#include "platform/web/page.h"

// Starts listening for opened and dropped files, once.
EM_JS(void, page_listen_for_files, (), {
    if (Module.trailsOpened) {
        return;
    }
    Module.trailsOpened = [];
    var take = function(files) {
        Array.prototype.forEach.call(files, function(file) {
            file.arrayBuffer().then(function(buffer) {
                Module.trailsOpened.push({name: file.name, bytes: new Uint8Array(buffer)});
            }).catch(function() {});
        });
    };
    var input = document.getElementById("run-file");
    if (input) {
        input.addEventListener("change", function() {
            take(input.files);
            input.value = "";
        });
    }
    document.addEventListener("dragover", function(e) { e.preventDefault(); });
    document.addEventListener("drop", function(e) {
        e.preventDefault();
        if (e.dataTransfer) {
            take(e.dataTransfer.files);
        }
    });
});

// The size of the oldest file waiting, -1 when none.
EM_JS(int, page_opened_size, (), {
    var queue = Module.trailsOpened;
    return queue && queue.length > 0 ? queue[0].bytes.length : -1;
});

// Copies the oldest file's bytes to `bytes` and its name to `name`
// (`size` bytes), and takes it off the queue.
EM_JS(void, page_take_opened, (std::uint8_t* bytes, char* name, int size), {
    var file = Module.trailsOpened.shift();
    HEAPU8.set(file.bytes, bytes);
    stringToUTF8(file.name, name, size);
});

EM_JS(void, page_download, (const char* name, const std::uint8_t* bytes, int size), {
    var blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: "application/octet-stream"});
    var url = URL.createObjectURL(blob);
    var link = document.createElement("a");
    link.href = url;
    link.download = UTF8ToString(name);
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});

bool take_opened_file(OpenedFile& file)
{
    page_listen_for_files();
    const int size = page_opened_size();
    if (size < 0) {
        return false;
    }
    file.bytes.assign(static_cast<std::size_t>(size), 0);
    char name[256] = {};
    page_take_opened(file.bytes.data(), name, sizeof name);
    file.name = name;
    return true;
}

void offer_download(const std::string& name, const std::uint8_t* bytes, std::size_t size)
{
    page_download(name.c_str(), bytes, static_cast<int>(size));
}
