// The library's own way to run a game, for comparison with ours: each frame
// reads the keys, moves, draws, then rest(20), vsync and a blit of the whole
// 320x240 8-bit picture, enlarged like the game's, in the same kind of
// window. Like the game's first player, a yellow point starts standing at
// (160, 120) inside a cyan border, the arrow keys steer it one pixel a frame
// and it stops where the next pixel is not black. Runs until Esc or the
// close button.

#include <allegro.h>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<bool> closed{false};
void on_close()
{
    closed = true;
}
}  // namespace

int main()
{
    if (allegro_init() != 0) {
        return 1;
    }
    install_timer();
    install_keyboard();
    set_color_depth(8);
    int desk_w = 320, desk_h = 240;
    get_desktop_resolution(&desk_w, &desk_h);
    int scale = std::max(1, std::min(desk_w * 9 / (10 * 320), desk_h * 9 / (10 * 240)));
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 320 * scale, 240 * scale, 0, 0) != 0) {
        return 1;
    }
    set_palette(default_palette);
    set_window_title("library loop");
    set_close_button_callback(on_close);
    BITMAP* picture = create_bitmap(320, 240);
    clear_bitmap(picture);
    rect(picture, 0, 0, 319, 239, 3);
    int x = 160, y = 120, dx = 0, dy = 0;
    while (!key[KEY_ESC] && !closed) {
        if (key[KEY_UP]) {
            dx = 0, dy = -1;
        }
        if (key[KEY_DOWN]) {
            dx = 0, dy = 1;
        }
        if (key[KEY_LEFT]) {
            dx = -1, dy = 0;
        }
        if (key[KEY_RIGHT]) {
            dx = 1, dy = 0;
        }
        if ((dx != 0 || dy != 0) && getpixel(picture, x + dx, y + dy) == 0) {
            x += dx;
            y += dy;
        }
        putpixel(picture, x, y, 14);
        rest(20);
        vsync();
        stretch_blit(picture, screen, 0, 0, 320, 240, 0, 0, SCREEN_W, SCREEN_H);
    }
    destroy_bitmap(picture);
    return 0;
}
END_OF_MAIN()
