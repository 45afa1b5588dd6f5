#pragma once

#include "play/map.h"

// A page of text in the 8x8 font, written line by line down a picture: the help screens of play and of a replay. Lines start 8
// pixels in from the left, the first 8 pixels from the top, and stand 12
// pixels apart. Colours are palette indices of the default palette.
struct TextPage {
    Map* page = nullptr;
    // Row of the next line's top, in pixels.
    int y = 8;
};

// Titles and hints in white, the rest in light grey.
constexpr int page_title_color = 15;
constexpr int page_text_color = 7;

// The colour a text asked for in `color` is written in: the same palette
// index, unless that one reads at less than 4.5:1 on black (player 3's blue,
// player 4's brown, red, dark grey), which gives way to a lighter one of the
// default palette with about its hue. Only texts: the trails keep their
// colours. write_line applies it; so does any page drawing text itself.
int text_color(int color);

// Every pixel of `page`, texts on black, turned into its text_color: the
// result page, drawn as the rules draw it (trails' colours), as it is
// presented. Only ever given a picture about to be presented, never the
// map, whose pixels a recorded run's checksums hold.
void lighten_texts(Map& page);

// Clears `page` and starts writing at its top. Called by a help screen
// before its first line; never given the map, which is the collision store.
TextPage start_text_page(Map& page);

// Writes one line in `color` and moves down to the next.
void write_line(TextPage& text, const char* line, int color);

// Leaves one line empty.
void skip_line(TextPage& text);
