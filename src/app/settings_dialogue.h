#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "play/game_settings.h"

// Answers given before the dialogue runs (from the command line); a question
// with an answer here is not asked.
struct PresetAnswers {
    std::optional<std::int32_t> player_count;
    std::optional<std::int32_t> obstacle_density;
    std::optional<std::int32_t> obstacle_size;
};

// Valid answers and defaults of the three questions. The command line checks
// its options against the same ranges.
struct AnswerRange {
    std::int32_t low, high, fallback;
};
constexpr AnswerRange player_count_range{1, 4, 1};
constexpr AnswerRange obstacle_density_range{0, 100, 10};
constexpr AnswerRange obstacle_size_range{0, 100, 40};

// Writes the start-up notice and the questions to `out` and reads the
// answers from `in`, storing player_count, obstacle_density and
// obstacle_size. A question answered in `preset` is not asked and takes that
// answer; the notice is written only when some question is still asked.
// Called once by main, before the players are created and before the
// library starts. An answer that is out of range or cannot be read takes its
// question's default; after the first unreadable answer `in` is not read
// again, so the dialogue never waits for input that cannot come.
void ask_settings(GameSettings& settings, std::istream& in, std::ostream& out, const PresetAnswers& preset = {});
