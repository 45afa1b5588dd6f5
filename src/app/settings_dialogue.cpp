#include <cctype>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>

#include "app/settings_dialogue.h"

namespace {

// One answer as read from the console.
struct Answer {
    bool readable = false;  // a digit followed the white space and the sign
    bool fits = false;      // the numeral fits a signed 32-bit integer
    std::int32_t value = 0;
};

// Reads "white space, optional sign, digits" and leaves the first character
// after the digits in the stream, where the next answer begins.
Answer read_answer(std::istream& in)
{
    using Traits = std::istream::traits_type;
    auto is_space = [](int c) { return c != Traits::eof() && std::isspace(static_cast<unsigned char>(c)); };
    auto is_digit = [](int c) { return c != Traits::eof() && std::isdigit(static_cast<unsigned char>(c)); };

    Answer answer;
    while (is_space(in.peek())) {
        in.get();
    }
    bool negative = false;
    int c = in.peek();
    if (c == '+' || c == '-') {
        negative = c == '-';
        in.get();
    }
    if (!is_digit(in.peek())) {
        return answer;
    }
    answer.readable = true;

    // Keep reading digits after the value has outgrown 32 bits, so that the
    // whole numeral is consumed and the next answer starts after it.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    bool too_long = false;
    while (is_digit(in.peek())) {
        int digit = in.get() - '0';
        if (!too_long) {
            magnitude = magnitude * 10 + digit;
            too_long = magnitude > limit;
        }
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    answer.fits = !too_long && value >= std::numeric_limits<std::int32_t>::min() &&
                  value <= std::numeric_limits<std::int32_t>::max();
    answer.value = answer.fits ? static_cast<std::int32_t>(value) : 0;
    return answer;
}

}  // namespace

void ask_settings(GameSettings& settings, std::istream& in, std::ostream& out, const PresetAnswers& preset)
{
    struct Question {
        const char* prompt;
        AnswerRange range;
        std::int32_t GameSettings::*field;
        std::optional<std::int32_t> PresetAnswers::*given;
    };
    static constexpr Question questions[] = {
        {"How many players? (1-4) ", player_count_range, &GameSettings::player_count, &PresetAnswers::player_count},
        {"How many obstacles per 100x100 area? (0-100) ", obstacle_density_range, &GameSettings::obstacle_density,
         &PresetAnswers::obstacle_density},
        {"What obstacle size? (0-100) ", obstacle_size_range, &GameSettings::obstacle_size,
         &PresetAnswers::obstacle_size},
    };

    bool any_asked = false;
    for (const Question& q : questions) {
        any_asked = any_asked || !(preset.*q.given).has_value();
    }
    if (any_asked) {
        out << "For help, press F1 during game.\n\n";
    }
    bool input_ended = false;
    for (const Question& q : questions) {
        if ((preset.*q.given).has_value()) {
            settings.*q.field = *(preset.*q.given);
            continue;
        }
        out << q.prompt;
        out.flush();
        std::int32_t answer = q.range.fallback;
        if (!input_ended) {
            Answer a = read_answer(in);
            input_ended = !a.readable;
            if (a.readable && a.fits && a.value >= q.range.low && a.value <= q.range.high) {
                answer = a.value;
            }
        }
        settings.*q.field = answer;
    }
}
