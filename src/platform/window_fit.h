#pragma once

// The sums that size the game's window and place its picture, all in
// pixels. Pure: no X and no library, so that the tests check them as they
// are. The window's size and fullscreen (fullscreen.cpp) use them.

// Where a window shows the picture: enlarged by `scale`, its top-left
// corner at (x, y) in the window's pixels.
struct Placement {
    int scale = 1, x = 0, y = 0;
    bool operator==(const Placement&) const = default;
};

// The factor a window opens at for a picture_w x picture_h picture: the
// largest whole factor at which the picture fits in 90 % of the whole
// desktop (desk_w x desk_h) and wholly on the monitor it opens on
// (monitor_w x monitor_h); at least 1. With one monitor the first limit is
// the one that counts; with several, the desktop is wider or taller than
// any monitor and the second keeps the window on one. Called once, when the
// window opens.
int opening_scale(int picture_w, int picture_h, int desk_w, int desk_h, int monitor_w, int monitor_h);

// How much of the library's screen a window `window` pixels long shows
// along one side: the window's length, at most the screen's (`room`), at
// least 1. Called whenever the window's size is followed.
int shown_length(int window, int room);

// Where an area of w x h pixels shows the picture: at the largest whole
// factor that fits (at least 1), centred. Called whenever the shown size
// changes.
Placement place_picture(int picture_w, int picture_h, int w, int h);
