/*
 * Reads a decibel level from text, giving either a value from kLowestLevelDb to 0 or a message for
 * the user, and turns decibels into a factor for samples.
 */
#include "host/playback/output_level.h"

#include <cmath>
#include <cstdlib>

namespace host::playback {

ParsedLevel parse_level_db(const std::string& text) {
    std::string number = text;
    for (const char* unit : {"dB", "db", "DB"}) {
        const std::string suffix = unit;
        if (number.size() > suffix.size() &&
            number.compare(number.size() - suffix.size(), suffix.size(), suffix) == 0)
            number.erase(number.size() - suffix.size());
    }
    const auto wrong = [&] {
        return ParsedLevel{0, "--level takes decibels from " +
                                  std::to_string(static_cast<int>(kLowestLevelDb)) +
                                  " to 0 (e.g. -6), not '" + text + "'"};
    };
    // strtod would skip leading blanks and read an empty string as 0, so both are refused first.
    if (number.empty() || std::isspace(static_cast<unsigned char>(number.front()))) return wrong();
    char* end = nullptr;
    const double db = std::strtod(number.c_str(), &end);
    // Leftover text fails here, as in "-6x" or a bare "dB", whose unit is not stripped.
    if (*end != '\0' || !std::isfinite(db)) return wrong();
    if (db > 0)
        return ParsedLevel{0, "--level " + text +
                                  ": above 0 dB the card's loudest samples would clip; 0 is "
                                  "its full scale"};
    if (db < kLowestLevelDb) return wrong();
    // "-0" parses as negative zero; this returns plain 0.
    return ParsedLevel{db == 0 ? 0.0 : db, std::nullopt};
}

double level_gain(double db) {
    // An amplitude ratio: -20 dB gives 0.1.
    return std::pow(10.0, db / 20.0);
}

}  // namespace host::playback
