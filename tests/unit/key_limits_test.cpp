/*
 * Builds RSA public keys of chosen bit lengths and checks which ones CheckKeySize lets pass and
 * with what words it refuses the others. The numbers are made from powers of two and are no real
 * keys, which is enough because only lengths are tested here.
 */
#include "crypt/key_limits.h"

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using CryptoPP::Integer;

// An odd value of exactly `bits` bits, above any exponent of the same length
// that ExponentOfBits makes.
Integer ModulusOfBits(size_t bits) {
    // For 5 bits this is 32 - 8 - 1 = 23, binary 10111: the top bit is set, so the length is
    // exact, and the last bit makes it odd.
    return Integer::Power2(bits) - Integer::Power2(bits - 2) - Integer::One();
}

// 2^(bits-1) + 1: 65537 for 17 bits.
Integer ExponentOfBits(size_t bits) {
    return Integer::Power2(bits - 1) + Integer::One();
}

struct SizeCase {
    const char* name;
    size_t modulusBits;
    size_t exponentBits;
    std::string refusal;  // the exception's text; empty when accepted
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SizeCase.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

std::string ExponentRefused(size_t bits) {
    return "RSA public exponent of " + std::to_string(bits) +
           " bits exceeds the limit of 64 bits for a modulus longer than 3072 bits";
}

std::string ModulusRefused(size_t bits) {
    return "RSA modulus of " + std::to_string(bits) + " bits exceeds the limit of 16384 bits";
}

// The rows stand on both sides of each limit: 3072 and 3073, 64 and 65, 16384 and 16385. The last
// row breaks both limits and expects the modulus to be named.
const SizeCase kCases[] = {
    {"usual_2048", 2048, 17, ""},
    {"exponent_as_long_as_modulus_2048", 2048, 2048, ""},
    {"exponent_as_long_as_modulus_3072", 3072, 3072, ""},
    {"exponent_65_bits_at_3072", 3072, 65, ""},
    {"exponent_64_bits_just_above_3072", 3073, 64, ""},
    {"exponent_65_bits_just_above_3072", 3073, 65, ExponentRefused(65)},
    {"exponent_65_bits_at_4096", 4096, 65, ExponentRefused(65)},
    {"largest_modulus_largest_exponent", 16384, 64, ""},
    {"largest_modulus_exponent_too_long", 16384, 65, ExponentRefused(65)},
    {"modulus_one_bit_too_long", 16385, 17, ModulusRefused(16385)},
    {"modulus_and_exponent_too_long", 65536, 65000, ModulusRefused(65536)},
};

class KeySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(KeySize, IsCheckedAgainstTheLimits) {
    const SizeCase& c = GetParam();
    CryptoPP::RSAFunction key;
    key.Initialize(ModulusOfBits(c.modulusBits), ExponentOfBits(c.exponentBits));
    // Confirms the lengths first, so that a mistake in the two helpers does not look like one in
    // the limits.
    ASSERT_EQ(key.GetModulus().BitCount(), c.modulusBits);
    ASSERT_EQ(key.GetPublicExponent().BitCount(), c.exponentBits);
    std::string refusal;
    try {
        CheckKeySize(key);
    } catch (const CryptoPP::Exception& e) {
        refusal = e.what();
    }
    // When nothing is thrown the text stays empty, which is what the accepted rows hold.
    EXPECT_EQ(refusal, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeySize, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
