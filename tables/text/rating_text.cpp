/*
 * Looks up rating texts in a fixed table, one row per dimension and one column per value.
 */
#include "tables/text/rating_text.h"

namespace {

const char* const kRatingTexts[8][9] = {
    {"", "None", "TV-G", "TV-PG", "TV-14", "TV-MA", "", "", ""},
    {"", "D", "", "", "", "", "", "", ""},
    {"", "L", "", "", "", "", "", "", ""},
    {"", "S", "", "", "", "", "", "", ""},
    {"", "V", "", "", "", "", "", "", ""},
    {"", "TV-Y", "TV-Y7", "", "", "", "", "", ""},
    {"", "FV", "", "", "", "", "", "", ""},
    {"", "N/A", "G", "PG", "PG-13", "R", "NC-17", "X", "NR"},
};

}  // namespace

const char* GetRatingText(unsigned dimension, unsigned value) {
  // Both bounds are tested before indexing; dimension 7 with value 3 gives "PG".
  return dimension < 8 && value < 9 ? kRatingTexts[dimension][value] : "";
}
