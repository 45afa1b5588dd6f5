// Makes the installed icons from the one pixel-art picture, data/trails.xpm:
// PNG files at every size a desktop asks for, each source pixel enlarged to
// a sharp square block (nearest neighbour, no smoothing), and an SVG of the
// same squares. Run by the build; needs nothing beyond the C++ library.
//
// usage: make_icons OUTPUT_FOLDER
// writes OUTPUT_FOLDER/<n>x<n>/apps/trails.png and
//        OUTPUT_FOLDER/scalable/apps/trails.svg

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "trails.xpm"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The picture as palette indices, row by row from the top, with its colours.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<std::uint8_t, 3>> colors;  // red, green, blue
    std::vector<int> index;                           // width * height entries
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "make_icons: %s\n", what.c_str());
    std::exit(1);
}

// Reads an XPM of one character per pixel and "#RRGGBB" colours.
Picture read_xpm(const char* const* xpm, std::size_t lines)
{
    Picture p;
    int color_count = 0, chars_per_pixel = 0;
    if (lines < 1 ||
        std::sscanf(xpm[0], "%d %d %d %d", &p.width, &p.height, &color_count, &chars_per_pixel) != 4 ||
        chars_per_pixel != 1 || p.width <= 0 || p.height <= 0 || color_count <= 0 || color_count > 16 ||
        lines != 1 + static_cast<std::size_t>(color_count + p.height)) {
        fail("the picture is not a one-character-per-pixel XPM of at most 16 colours");
    }
    std::map<char, int> index_of;
    for (int i = 0; i < color_count; ++i) {
        const std::string line = xpm[1 + i];
        unsigned rgb = 0;
        if (line.size() < 11 || line.compare(1, 4, " c #") != 0 ||
            std::sscanf(line.c_str() + 5, "%6x", &rgb) != 1) {
            fail("unreadable colour line '" + line + "'");
        }
        index_of[line[0]] = i;
        p.colors.push_back({static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                            static_cast<std::uint8_t>(rgb)});
    }
    for (int y = 0; y < p.height; ++y) {
        const std::string row = xpm[1 + color_count + y];
        if (static_cast<int>(row.size()) != p.width) {
            fail("row " + std::to_string(y) + " is not " + std::to_string(p.width) + " pixels wide");
        }
        for (char c : row) {
            auto found = index_of.find(c);
            if (found == index_of.end()) {
                fail(std::string("pixel '") + c + "' has no colour");
            }
            p.index.push_back(found->second);
        }
    }
    return p;
}

void put32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

void put_chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: small pictures do
// not need a compressor, and the build needs no library for it.
Bytes zlib_stored(const Bytes& raw)
{
    Bytes z{0x78, 0x01};
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

// A palette PNG of `size` x `size` pixels (4 bits a pixel), each picture
// pixel a block of size / width pixels.
Bytes png_at(const Picture& p, int size)
{
    const int factor = size / p.width;
    Bytes header;
    put32(header, static_cast<std::uint32_t>(size));
    put32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {4, 3, 0, 0, 0});  // 4-bit palette, no interlace
    Bytes palette;
    for (const auto& c : p.colors) {
        palette.insert(palette.end(), c.begin(), c.end());
    }
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; x += 2) {
            const int left = p.index[(y / factor) * p.width + x / factor];
            const int right = p.index[(y / factor) * p.width + (x + 1) / factor];
            raw.push_back(static_cast<std::uint8_t>(left << 4 | right));
        }
    }
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", header);
    put_chunk(png, "PLTE", palette);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", {});
    return png;
}

// One square per run of equal pixels in a row, on a grid of picture pixels;
// crispEdges keeps the squares sharp at any size.
std::string svg_of(const Picture& p)
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << p.width << "\" height=\"" << p.height
      << "\" viewBox=\"0 0 " << p.width << ' ' << p.height << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width;) {
            const int color = p.index[y * p.width + x];
            int end = x + 1;
            while (end < p.width && p.index[y * p.width + end] == color) {
                ++end;
            }
            char fill[8];
            std::snprintf(fill, sizeof fill, "#%02x%02x%02x", p.colors[color][0], p.colors[color][1],
                          p.colors[color][2]);
            s << "  <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << end - x << "\" height=\"1\" fill=\""
              << fill << "\"/>\n";
            x = end;
        }
    }
    s << "</svg>\n";
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) {
        fail("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const Picture picture = read_xpm(trails_xpm, sizeof trails_xpm / sizeof trails_xpm[0]);
    for (int size : {TRAILS_ICON_SIZES}) {
        if (size % picture.width != 0 || size % picture.height != 0 || picture.width != picture.height) {
            fail("the picture does not enlarge to " + std::to_string(size) + " pixels by a whole factor");
        }
        const Bytes png = png_at(picture, size);
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        write_file(out / name / "apps" / "trails.png", std::string(png.begin(), png.end()));
    }
    write_file(out / "scalable" / "apps" / "trails.svg", svg_of(picture));
    return 0;
}
