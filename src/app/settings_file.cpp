/*
 * Turns the text of the settings file into SavedSettings and back. One table, setting_names, holds
 * a reader and a writer for every name; parse_settings looks each line up in it and settings_text
 * walks it in order, which keeps the two directions in step. Reading runs from read_settings_file
 * through settings_path and load_settings to parse_settings, and what went wrong travels back as
 * one warning text while defaults fill the gaps. Readers change their target only once the whole
 * value has proved good. Saving builds the complete text first and then writes the file in one go.
 */
#include "app/settings_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/key_names.h"
#include "platform/files.h"

namespace {

// The carriage return counts as a blank, so a file with Windows line ends reads the same: getline
// removes only the line feed. Blanks inside the text stay, so " 2 4 " becomes "2 4".
std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// `s` in lower case: names and words in the file may be written in any
// case ("level = Hard"), as a person editing it by hand might.
std::string lower(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// `s` in upper case, the case of XKB key names.
std::string upper(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

// A whole decimal number within `range`.
bool read_number(const std::string& value, AnswerRange range, std::int32_t& out, std::string& error)
{
    // strtol reports overflow through errno but never clears it, so an error left by an earlier
    // call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // An empty value needs its own test: strtol reads nothing, returns 0 and leaves `end` at the
    // end of the text, which would pass as 0 obstacles. The test of `end` refuses "12x" and "1 2",
    // errno a number too large for long, and the range is checked before the cast narrows `n` to
    // 32 bits.
    if (value.empty() || end != value.c_str() + value.size() || errno != 0 || n < range.low || n > range.high) {
        error = "takes a whole number from " + std::to_string(range.low) + " to " + std::to_string(range.high);
        return false;
    }
    out = static_cast<std::int32_t>(n);
    return true;
}

// The players steered by the computer: their numbers (1-4), each once, or
// "none".
bool read_computers(const std::string& value, std::array<bool, player_slots>& seats, std::string& error)
{
    // Seats are collected apart and copied at the end, so a refused value leaves `seats` as it
    // was. "2 4" sets entries 1 and 3.
    std::array<bool, player_slots> read{};
    if (lower(value) != "none") {
        std::istringstream words(value);
        int count = 0;
        for (std::string word; words >> word; ++count) {
            // Has to come before read[word[0] - '1'] is looked at, since it keeps that index
            // inside the array. "0", "12" and a "none" among numbers fail here.
            const bool digit = word.size() == 1 && word[0] >= '1' && word[0] < '1' + player_slots;
            if (!digit || read[word[0] - '1']) {
                error = "takes players' numbers (1-4), each once, or none";
                return false;
            }
            read[word[0] - '1'] = true;
        }
        // An empty value has no words and is refused; having no computer players must be said with
        // "none".
        if (count == 0) {
            error = "takes players' numbers (1-4), each once, or none";
            return false;
        }
    }
    seats = read;
    return true;
}

// The inverse of read_computers: entries 1 and 3 give "2 4". No seat at all must give "none",
// because an empty value would be refused when read back.
std::string computers_text(const std::array<bool, player_slots>& seats)
{
    std::string text;
    for (int slot = 0; slot < player_slots; ++slot) {
        if (seats[slot]) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(slot + 1);
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace

const char* colours_name(PictureColours colours)
{
    return colours == PictureColours::bright ? "bright" : "design";
}

namespace {

// One name the file may hold: how its value is read into the settings and
// written out of them. A new setting is one more row.
struct SettingName {
    // Must be in lower case, since parse_settings lowers the name it has read before comparing.
    std::string name;
    // On false, `error` holds the reason, worded to follow the setting's name, as in "players
    // takes a whole number from 1 to 4".
    std::function<bool(const std::string& value, SavedSettings& s, std::string& error)> read;
    // Has to give text that `read` accepts: parse_settings also uses it to put a default back.
    std::function<std::string(const SavedSettings& s)> write;
};

// Slots count from 0 and names from 1, so slot 0 is "player1".
std::string player_line_name(int slot)
{
    return "player" + std::to_string(slot + 1);
}

// The table is built on the first call and shared from then on. Its order is the order of the
// lines in the written file.
const std::vector<SettingName>& setting_names()
{
    static const std::vector<SettingName> names = [] {
        std::vector<SettingName> n = {
            {"players", [](const std::string& v, SavedSettings& s, std::string& e) {
                 return read_number(v, player_count_range, s.player_count, e);
             },
             [](const SavedSettings& s) { return std::to_string(s.player_count); }},
            {"obstacles", [](const std::string& v, SavedSettings& s, std::string& e) {
                 return read_number(v, obstacle_density_range, s.obstacle_density, e);
             },
             [](const SavedSettings& s) { return std::to_string(s.obstacle_density); }},
            {"size", [](const std::string& v, SavedSettings& s, std::string& e) {
                 return read_number(v, obstacle_size_range, s.obstacle_size, e);
             },
             [](const SavedSettings& s) { return std::to_string(s.obstacle_size); }},
            {"computers", [](const std::string& v, SavedSettings& s,
                             std::string& e) { return read_computers(v, s.computers, e); },
             [](const SavedSettings& s) { return computers_text(s.computers); }},
            {"level", [](const std::string& v, SavedSettings& s, std::string& e) {
                 // The tournament's baseline is no level to play against.
                 ComputerLevel level{};
                 if (!parse_level(lower(v), level) || level == ComputerLevel::cautious) {
                     e = "takes easy, normal or hard";
                     return false;
                 }
                 s.level = level;
                 return true;
             },
             [](const SavedSettings& s) { return std::string(level_name(s.level)); }},
            {"mute", [](const std::string& v, SavedSettings& s, std::string& e) {
                 const std::string answer = lower(v);
                 if (answer != "yes" && answer != "no") {
                     e = "takes yes or no";
                     return false;
                 }
                 s.muted = answer == "yes";
                 return true;
             },
             [](const SavedSettings& s) { return std::string(s.muted ? "yes" : "no"); }},
            {"colours", [](const std::string& v, SavedSettings& s, std::string& e) {
                 const std::string answer = lower(v);
                 if (answer != "design" && answer != "bright") {
                     e = "takes design or bright";
                     return false;
                 }
                 s.colours = answer == "bright" ? PictureColours::bright : PictureColours::design;
                 return true;
             },
             [](const SavedSettings& s) { return std::string(colours_name(s.colours)); }},
        };
        for (int slot = 0; slot < player_slots; ++slot) {
            // `slot` is captured by value, because these functions outlive the loop that counts
            // it.
            n.push_back({player_line_name(slot),
                         [slot](const std::string& v, SavedSettings& s, std::string& e) {
                             // parse_key_set compares words exactly, so the letter case is settled
                             // here, and "up" and "UP" count as the same key.
                             return parse_key_set(upper(v), s.keys[slot], e);
                         },
                         [slot](const SavedSettings& s) {
                             const auto& p = s.keys[slot].places;
                             return p[0] + " " + p[1] + " " + p[2] + " " + p[3];
                         }});
        }
        return n;
    }();
    return names;
}

// A line as the warning quotes it: short, and only printable characters.
std::string quoted(const std::string& line)
{
    std::string q;
    for (char c : line.substr(0, 40)) {
        q += c >= 0x20 && c < 0x7f ? c : '?';
    }
    return "'" + q + (line.size() > 40 ? "...'" : "'");
}

// Whether two players' sets share a key.
bool share_a_key(const KeySet& a, const KeySet& b)
{
    // Every place is compared with every other, because one player's up key clashes with another's
    // left key just as well.
    for (const std::string& x : a.places) {
        for (const std::string& y : b.places) {
            if (x == y) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool settings_path(std::string& path, std::string& error)
{
    // Either variable may be unset; getenv then gives null, which is passed on as it is.
    return config_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), "trails.conf", path, error);
}

// Fills `read` and copies it to `keys` only when all four places have passed, so a refused value
// changes nothing. The position of a word is its meaning: up, down, left, right.
bool parse_key_set(const std::string& value, KeySet& keys, std::string& error)
{
    std::istringstream words(value);
    KeySet read;
    int count = 0;
    for (std::string word; words >> word;) {
        // Tested before anything else about the word, which keeps `count`, the index of the next
        // place, below 4 when the word is stored.
        if (count == 4) {
            error = "takes four keys (up, down, left, right), not more";
            return false;
        }
        if (!looks_like_key_place(word)) {
            // At most eight characters of the word are quoted, so that a long one does not swell
            // the warning.
            error.assign(1, '\'').append(word, 0, 8).append("' is not a key's name (XKB names such as AD02, UP, KP8)");
            return false;
        }
        if (const char* name = reserved_key_name(word); name != nullptr) {
            error = word + " is " + name + ", which the screens use";
            return false;
        }
        for (int d = 0; d < count; ++d) {
            if (read.places[d] == word) {
                error = word + " is given twice";
                return false;
            }
        }
        read.places[count++] = word;
    }
    if (count != 4) {
        error = "takes four keys (up, down, left, right)";
        return false;
    }
    keys = read;
    return true;
}

// Applies the lines in order, then settles keys shared between players, and last joins the
// problems into the warning. For a repeated name the later line counts: "players = 3" then
// "players = 2" gives 2, while "players = 3" then "players = 9" gives the default 1.
SavedSettings parse_settings(const std::string& text, const std::string& file_name, std::string& warning)
{
    SavedSettings settings;
    // Every line not used, with what is wrong with it, so that the warning
    // can name several and the player fix them all in one go.
    std::vector<std::pair<int, std::string>> problems;
    auto problem = [&](int line, const std::string& what) { problems.emplace_back(line, what); };

    // The line that gave each player's keys; 0 stands for none, as lines are counted from 1.
    std::array<int, player_slots> key_line{};
    std::istringstream lines(text);
    int number = 0;
    for (std::string raw; std::getline(lines, raw);) {
        ++number;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first `=` divides the line, so a further one belongs to the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            problem(number, quoted(line) + " is not of the form name = value");
            continue;
        }
        const std::string name = lower(trimmed(line.substr(0, equals)));
        const std::string value = trimmed(line.substr(equals + 1));
        bool known = false;
        for (const SettingName& s : setting_names()) {
            if (s.name != name) {
                continue;
            }
            known = true;
            std::string error;
            // A bad value leaves the default, not an earlier line's value.
            SavedSettings attempt = settings;
            // The reader works on the copy, and `settings` takes it over only when the value is
            // accepted.
            if (s.read(value, attempt, error)) {
                settings = attempt;
                for (int slot = 0; slot < player_slots; ++slot) {
                    if (name == player_line_name(slot)) {
                        key_line[slot] = number;
                    }
                }
            } else {
                problem(number, name + " " + error);
                // Writes the default as text and reads it into this one setting, so the others
                // keep what earlier lines gave them and no row needs extra code for its default.
                // The reason is already stored in the problem, so `error` may be reused.
                s.read(s.write(SavedSettings{}), settings, error);
            }
        }
        if (!known) {
            problem(number, quoted(trimmed(line.substr(0, equals))) + " is not a setting of this game");
        }
    }

    // No key may steer two players: a set sharing a key with an earlier
    // one gives way to its default, and if even that clashes, every player
    // takes the defaults, which never share a key.
    for (int slot = 1; slot < player_slots; ++slot) {
        for (int other = 0; other < slot; ++other) {
            if (share_a_key(settings.keys[slot], settings.keys[other])) {
                // A player without an accepted line has its default keys, so the clash comes from
                // the other player's line and that one is named.
                problem(key_line[slot] != 0 ? key_line[slot] : key_line[other],
                        player_line_name(slot) + " shares a key with " + player_line_name(other));
                settings.keys[slot] = player_keys[slot];
                // This slot's set has just been replaced, so one clash is reported for it; whether
                // the default clashes too is left to the next pass.
                break;
            }
        }
    }
    // A default put back can clash as well. If player1 is given player 2's default keys and there
    // is no player2 line, the pass above puts back what player 2 already had, and only this one
    // ends the clash.
    for (int slot = 1; slot < player_slots; ++slot) {
        for (int other = 0; other < slot; ++other) {
            if (share_a_key(settings.keys[slot], settings.keys[other])) {
                settings.keys = player_keys;
            }
        }
    }

    if (!problems.empty()) {
        // In the file's order: the clashes of key sets are found last.
        std::stable_sort(problems.begin(), problems.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        warning = "trails: " + file_name;
        // With 7 problems the warning names 5 and ends in "(and 2 more lines not used)".
        const std::size_t named = std::min(problems.size(), max_warned_lines);
        for (std::size_t i = 0; i < named; ++i) {
            warning += (i == 0 ? " line " : "; line ") + std::to_string(problems[i].first) + ": " + problems[i].second;
        }
        warning += problems.size() == 1 ? "; the default is used" : "; the defaults are used";
        if (problems.size() > named) {
            const std::size_t more = problems.size() - named;
            warning += " (and " + std::to_string(more) + " more line" + (more > 1 ? "s" : "") + " not used)";
        }
    }
    return settings;
}

// The text comes from `settings` alone, so notes a person added to the file, and names the game
// does not know, are gone after the next save. The heading lines start with `#` and are skipped
// when the file is read.
std::string settings_text(const SavedSettings& settings)
{
    std::string text =
        "# trails: the start screen's choices and the players' keys.\n"
        "# players 1-4, obstacles 0-100 (per 100x100 area), size 0-100.\n"
        "# computers = the players the computer steers (1-4, or none);\n"
        "# level = easy, normal or hard; mute = yes or no;\n"
        "# colours = design or bright (apart for colour-blind eyes).\n"
        "# playerN = the XKB names of the keys for up, down, left, right.\n";
    for (const SettingName& s : setting_names()) {
        text += s.name + " = " + s.write(settings) + "\n";
    }
    return text;
}

SavedSettings load_settings(const std::string& path, std::string& warning)
{
    std::string text, error;
    // A missing file is an ordinary state and leaves `warning` untouched; a failed read passes its
    // reason on.
    switch (read_small_file(path, max_settings_bytes, text, error)) {
    case ReadResult::missing:
        return SavedSettings{};
    case ReadResult::failed:
        warning = "trails: " + path + ": " + error + "; the defaults are used";
        return SavedSettings{};
    case ReadResult::read:
        break;
    }
    return parse_settings(text, path, warning);
}

bool save_settings(const std::string& path, const SavedSettings& settings, std::string& error)
{
    // The configuration folder and the game's folder in it may not exist yet.
    const std::size_t slash = path.rfind('/');
    // Without a slash the file lies in the current folder, and with its only slash at 0 it lies in
    // the root; neither has to be made. For "/a/b/trails.conf" the folder is "/a/b".
    if (slash != std::string::npos && slash > 0 && !make_folders(path.substr(0, slash), error)) {
        return false;
    }
    return save_file_atomically(path, settings_text(settings), error);
}

SavedSettings read_settings_file(std::string& path, std::ostream& err)
{
    std::string problem;
    if (!settings_path(path, problem)) {
        path.clear();
        return SavedSettings{};
    }
    std::string warning;
    SavedSettings saved = load_settings(path, warning);
    // A missing file leaves the warning empty, so a first run prints nothing.
    if (!warning.empty()) {
        err << warning << '\n';
    }
    return saved;
}
