/*
 * Builds repeatable test texts from fixed rules.
 */
#include "round_trip_texts.h"

std::string EveryByteValue() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    // Without i / 251 the bytes would repeat every 256; byte 256 is 1, not 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

std::string Padded(std::string text) {
    if (text.size() < 17) text.resize(17, ' ');
    return text;
}
