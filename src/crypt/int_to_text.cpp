/*
 * Turns a signed number into text by repeated division, each new digit going in front of the
 * earlier ones.
 */
#include "crypt/int_to_text.h"

STLString IntToText(int64_t value, int base) {
    // The loop below would leave zero as an empty text.
    if (value == 0) return "0";
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Unsigned arithmetic gives the magnitude of the most negative value too.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const uint64_t radix = static_cast<uint64_t>(base);
    STLString text;
    while (magnitude != 0) {
        text.insert(text.begin(), kDigits[magnitude % radix]);
        magnitude /= radix;
    }
    if (value < 0) text.insert(text.begin(), '-');
    return text;
}
