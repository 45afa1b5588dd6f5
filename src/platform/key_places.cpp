/*
 * Splits a place name into a two-letter row and a two-digit column that counts from 1 along the
 * row's US characters.
 */
#include "platform/key_places.h"

#include <cctype>
#include <cstring>
#include <utility>

std::string us_row_label(const std::string& place)
{
    static const std::pair<const char*, const char*> rows[] = {
        {"AE", "1234567890"}, {"AD", "QWERTYUIOP"}, {"AC", "ASDFGHJKL"}, {"AB", "ZXCVBNM"}};
    if (place.size() != 4 || !std::isdigit(static_cast<unsigned char>(place[2])) ||
        !std::isdigit(static_cast<unsigned char>(place[3]))) {
        return "";
    }
    for (const auto& [row, letters] : rows) {
        if (place.compare(0, 2, row) == 0) {
            const std::size_t n = static_cast<std::size_t>((place[2] - '0') * 10 + (place[3] - '0'));
            // AD02 gives n = 2, so letters[1], "W"; AD11 lies past its row's ten letters and AD00
            // before them.
            if (n >= 1 && n <= std::strlen(letters)) {
                return std::string(1, letters[n - 1]);
            }
        }
    }
    return "";
}
