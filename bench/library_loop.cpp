// The library's own way to pace and present, for comparison with the game's:
// rest(20), vsync and a blit of a 320x240 8-bit picture, enlarged like the
// game's, in the same kind of window. Runs until Esc or the close button.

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
    set_window_title("library loop");
    set_close_button_callback(on_close);
    BITMAP* picture = create_bitmap(320, 240);
    clear_bitmap(picture);
    rect(picture, 0, 0, 319, 239, 3);
    while (!key[KEY_ESC] && !closed) {
        rest(20);
        vsync();
        stretch_blit(picture, screen, 0, 0, 320, 240, 0, 0, SCREEN_W, SCREEN_H);
    }
    destroy_bitmap(picture);
    return 0;
}
END_OF_MAIN()
