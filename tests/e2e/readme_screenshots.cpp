// Makes the README's screenshots from a golden run and the game itself, on a
// virtual display of its own, so that they always show the game as it is:
// a four-player game and its result screen from
// tests/golden/four_players.trails shown by `trails --replay`, and the help
// screen of a four-player game (F1). Each is saved as a PNG in the game's
// colours, every pixel of the 320x240 picture a 2x2 block, as a window on a
// small desktop shows it. Run by scripts/screenshots.sh.
//
// usage: readme_screenshots GOLDEN_RUN OUTPUT_FOLDER

#include <X11/keysym.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game_pictures.h"

#ifndef TRAILS_BINARY
#error "TRAILS_BINARY must name the game binary"
#endif

namespace {

using namespace colors;

// A launcher script for GameRun, which runs a program without arguments.
std::string launcher(const std::string& folder, const std::string& args)
{
    std::string path = folder + "/launch";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "#!/bin/sh\nexec '%s' %s\n", TRAILS_BINARY, args.c_str());
    std::fclose(f);
    chmod(path.c_str(), 0755);
    return path;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

void chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// Saves `picture` as an RGB PNG enlarged twice, by way of the picture's own
// PNM (its colours as the tests' palette reads them).
void save_png(const Picture& picture, const std::string& path)
{
    picture.save(path + ".pnm");
    std::ifstream in(path + ".pnm", std::ios::binary);
    std::vector<char> pnm((std::istreambuf_iterator<char>(in)), {});
    std::remove((path + ".pnm").c_str());
    const std::string header = "P6\n" + std::to_string(picture.w) + " " + std::to_string(picture.h) + "\n255\n";
    const std::uint8_t* rgb = reinterpret_cast<const std::uint8_t*>(pnm.data()) + header.size();
    const int w = picture.w * 2, h = picture.h * 2;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = rgb + 3 * ((y / 2) * picture.w + x / 2);
            raw.insert(raw.end(), p, p + 3);
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
    packed.resize(packed_size);
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put32(ihdr, static_cast<std::uint32_t>(w));
    put32(ihdr, static_cast<std::uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", packed);
    chunk(png, "IEND", {});
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                 static_cast<std::streamsize>(png.size()));
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "readme_screenshots: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: readme_screenshots GOLDEN_RUN OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string run = argv[1], out = argv[2];
    char temp[] = "/tmp/trails-screenshots-XXXXXX";
    const std::string folder = mkdtemp(temp);
    // Runs recorded here are thrown away with the folder.
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    VirtualDisplay display;
    {
        const std::string name = run.substr(run.rfind('/') + 1);
        GameRun replay(display.name(), "", false, launcher(folder, "--replay '" + run + "'"));
        GameWindow window(display.name(), 20000, ("trails - replay of " + name).c_str());
        // The first game's last picture, which stays half a second before
        // its result screen: the last one with the map before the table.
        auto result = [](const Picture& p) { return p.text_at(0, 0).rfind("player ", 0) == 0; };
        Picture game, table;
        for (int tries = 0; tries < 5000; ++tries) {
            Picture seen = window.screenshot();
            if (result(seen)) {
                table = window.wait_for(result, 5000);
                break;
            }
            if (border_drawn(seen)) {
                game = seen;
            }
        }
        if (game.w == 0 || table.w == 0 || !result(table)) {
            fail("the first game and its result screen were not seen");
        }
        save_png(game, out + "/four-players.png");
        save_png(table, out + "/result-screen.png");
        window.press(XK_Escape);
        replay.wait_exit(10000);
    }
    {
        GameRun game(display.name(), "", false, launcher(folder, "--players 4 --obstacles 10 --size 40"));
        GameWindow window(display.name(), 20000);
        window.wait_for(border_drawn, 20000);
        window.press(XK_F1);
        auto help = [](const Picture& p) { return p.text_at(8, 8) == "TRAILS - paused"; };
        Picture page = window.wait_for(help, 20000);
        if (!help(page)) {
            fail("the help screen was not seen");
        }
        save_png(page, out + "/help-screen.png");
        window.press(XK_Escape);
        game.wait_exit(10000);
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    return 0;
}
