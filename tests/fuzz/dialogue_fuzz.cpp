// Feeds arbitrary bytes to the console dialogue and checks, on every input:
// the three answers in range and equal to those an independent reading of
// the input gives, the output always the notice and the three prompts, and
// nothing read after the first unreadable answer.

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "app/settings_dialogue.h"

namespace {

struct Reading {
    int answers[3];
    std::size_t consumed;
};

// The dialogue's rules, read straight off the bytes: white space, an
// optional sign, digits; an unreadable answer ends the reading after its
// white space and sign; an answer out of range (or beyond 32 bits) defaults.
Reading expected_reading(std::string_view s)
{
    const int low[3] = {1, 0, 0}, high[3] = {4, 100, 100}, fallback[3] = {1, 10, 40};
    Reading r{{fallback[0], fallback[1], fallback[2]}, 0};
    std::size_t pos = 0;
    for (int q = 0; q < 3; ++q) {
        std::size_t p = pos;
        while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) {
            ++p;
        }
        bool negative = p < s.size() && s[p] == '-';
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
            ++p;
        }
        std::size_t end = p;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) {
            ++end;
        }
        if (end == p) {
            r.consumed = p;
            return r;
        }
        std::int32_t value = 0;
        std::string numeral = (negative ? "-" : "") + std::string(s.substr(p, end - p));
        auto [ptr, ec] = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value);
        if (ec == std::errc() && value >= low[q] && value <= high[q]) {
            r.answers[q] = value;
        }
        pos = end;
    }
    r.consumed = pos;
    return r;
}

const char* const expected_output =
    "For help, press F1 during game.\n\n"
    "How many players? (1-4) "
    "How many obstacles per 100x100 area? (0-100) "
    "What obstacle size? (0-100) ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::ostringstream out;
    GameSettings settings;

    ask_settings(settings, in, out);

    if (settings.player_count < 1 || settings.player_count > 4 || settings.obstacle_density < 0 ||
        settings.obstacle_density > 100 || settings.obstacle_size < 0 || settings.obstacle_size > 100) {
        std::abort();
    }
    if (out.str() != expected_output) {
        std::abort();
    }
    Reading want = expected_reading(input);
    if (settings.player_count != want.answers[0] || settings.obstacle_density != want.answers[1] ||
        settings.obstacle_size != want.answers[2]) {
        std::abort();
    }
    in.clear();
    if (static_cast<std::size_t>(in.tellg()) != want.consumed) {
        std::abort();
    }
    return 0;
}
