// The page's buttons and its note, beside the picture: the buttons of the
// page's shell (index.html) queue requests that the game takes once a
// turn; the note is the shell's one line of text.

#include <emscripten.h>

#include "platform/web/page.h"

EM_JS(void, page_listen_for_buttons, (), {
    if (Module.trailsRequests) {
        return;
    }
    Module.trailsRequests = [];
    var ask = function(id, request) {
        var button = document.getElementById(id);
        if (button) {
            button.addEventListener("click", function() {
                Module.trailsRequests.push(request);
                button.blur();
                var picture = document.getElementById("picture");
                if (picture) {
                    picture.focus();
                }
            });
        }
    };
    ask("watch-last", 0);
    ask("download-last", 1);
});

EM_JS(int, page_take_request, (), {
    var queue = Module.trailsRequests;
    return queue && queue.length > 0 ? queue.shift() : -1;
});

EM_JS(void, page_note, (const char* text), {
    var note = document.getElementById("message");
    if (note) {
        note.textContent = UTF8ToString(text);
    }
});

bool take_page_request(PageRequest& request)
{
    page_listen_for_buttons();
    const int r = page_take_request();
    if (r < 0) {
        return false;
    }
    request = static_cast<PageRequest>(r);
    return true;
}

void show_page_note(const std::string& text)
{
    page_note(text.c_str());
}
