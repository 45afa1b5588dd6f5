#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the page adds to the platform seam (display.h, input.h, audio.h),
// for the page's own main: its clock, the browser's storage and the way a
// program hands itself to the browser. Only the browser build has it.

// Hands the program to the browser, which calls `turn` on the page's own
// clock: 30 turns a second, on the browser's animation frames, whatever the
// display's refresh rate (a 60 Hz display runs a turn every other frame, a
// 144 Hz one about every fifth). A turn that falls due runs at the first
// animation frame at or just before its time; after the page was hidden or
// stalled the clock starts afresh instead of catching up. Never returns.
// Called once by the page's main, after init_display.
void run_page(std::function<void()> turn);

// Makes the browser's local storage the home folder's files: the settings
// file and the recorded runs kept there before are put back in place, and
// from now on every file saved under the home folder (a new file renamed
// over the old, as the game saves), every link made and every file
// removed there is kept in the storage as well. Returns false when the
// browser refuses its storage (a private window): the game then plays
// with files that last as long as the page. Called by the page's main
// before anything is read.
bool start_page_storage();

// Turns (run_page) since the page started. The page of the platform's
// tests numbers what it echoes with it.
long page_turns();

// A file the player gave the page: opened with the page's "open a run"
// button or dropped on the page. `name` is the file's own name, without
// any folder.
struct OpenedFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The oldest file given and not yet taken; false when there is none. Files
// come in the order they were given, each once. Called by the page's main
// once a turn.
bool take_opened_file(OpenedFile& file);

// Offers `size` bytes to the player as a file named `name` to download (a
// run as the same .trails file the desktop writes). Called by the page's
// main when the player asks for a run.
void offer_download(const std::string& name, const std::uint8_t* bytes, std::size_t size);

// What the page's own buttons ask for, beside the keys: the last run to
// watch, or to download.
enum class PageRequest { watch_last_run, download_last_run };

// The oldest request not yet taken; false when none. Called by the page's
// main once a turn.
bool take_page_request(PageRequest& request);

// Shows `text` as the page's note, a line over the picture's corner, in
// place of the one before; an empty text takes it away. For what the
// page's main says to the player outside the game's picture (a run that
// cannot be read, storage refused).
void show_page_note(const std::string& text);
