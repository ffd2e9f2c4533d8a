/*
 * Runs whole form bodies through ParseFormData and compares the resulting maps, then drives
 * URLDecode alone on single values. ParseFormData adds to the map it is given, so Parsed hands it
 * an empty one, while another test hands it a filled one. URLDecode rewrites its string in place
 * and takes the number of leading characters that count.
 */
#include "form/form_data.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

struct BodyCase {
    std::string body;
    std::vector<std::pair<std::string, std::string>> fields;
};

FieldMap Parsed(const std::string& body) {
    FieldMap fields;
    ParseFormData(body, fields);
    return fields;
}

FieldMap Expected(const BodyCase& c) {
    FieldMap fields;
    for (const auto& [name, value] : c.fields) fields[name] = value;
    return fields;
}

TEST(ParseFormData, SplitsNamesAndDecodesValues) {
    // Splitting comes before decoding, so "%26%3D" becomes the value "&=" and separates nothing.
    // The first '=' ends the name, names stay encoded, and the last of two equal names wins. An
    // empty piece gives an empty name, except after a final '&'.
    const BodyCase cases[] = {
        {"", {}},
        {"key=abc&data=x+y%21", {{"key", "abc"}, {"data", "x y!"}}},
        {"a=1&a", {{"a", ""}}},
        {"a=1&a=2", {{"a", "2"}}},
        {"a", {{"a", ""}}},
        {"&", {{"", ""}}},
        {"=", {{"", ""}}},
        {"=x", {{"", "x"}}},
        {"a=1&", {{"a", "1"}}},
        {"&a=1", {{"", ""}, {"a", "1"}}},
        {"a=1&&b=2", {{"", ""}, {"a", "1"}, {"b", "2"}}},
        {"a&b=2", {{"a", ""}, {"b", "2"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"a=%26%3D&b=2", {{"a", "&="}, {"b", "2"}}},
        {"k%65y=1", {{"k%65y", "1"}}},
        {"my+name=a+b", {{"my+name", "a b"}}},
        {"Key=1&key=2", {{"Key", "1"}, {"key", "2"}}},
        {"a\0b=\0\r\n&c=%00"s, {{"a\0b"s, "\0\r\n"s}, {"c", "\0"s}}},
        {"n\xe9=\xff\x80%e9", {{"n\xe9", "\xff\x80\xe9"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.body), Expected(c)) << "body: " << c.body;
}

TEST(ParseFormData, KeepsEntriesTheBodyDoesNotName) {
    FieldMap fields{{"a", "old"}, {"b", "old"}};
    ParseFormData("b=new", fields);
    EXPECT_EQ(fields, (FieldMap{{"a", "old"}, {"b", "new"}}));
}

struct DecodeCase {
    std::string encoded;
    std::string decoded;
};

TEST(URLDecode, DecodesWholeValue) {
    // A '%' with two characters after it always takes both, read as strtol would in base 16: "%4G"
    // gives 4, "%zz" gives 0, "% A" gives 10, and "%-F" gives -15, which is the byte 0xf1. In
    // "%%41" the pair is "%4", worth 0, and the '1' stays. With fewer than two characters left,
    // the '%' stays as it is.
    const DecodeCase cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%41", "A"},
        {"%4a%4A", "JJ"},
        {"a+b++", "a b  "},
        {"50%25", "50%"},
        {"%2B%25", "+%"},
        {"100%", "100%"},
        {"a%4", "a%4"},
        {"%", "%"},
        {"%%41",
         "\0"
         "1"s},
        {"%+4", "\x04"},
        {"%4G", "\x04"},
        {"%4+", "\x04"},
        {"%zz", "\0"s},
        {"%0x", "\0"s},
        {"%00", "\0"s},
        {"%-1", "\xff"},
        {"%-F", "\xf1"},
        {"%-0", "\0"s},
        {"% A", "\x0a"},
        {"%\tf", "\x0f"},
        {"%\nf", "\x0f"},
        {"%\vf", "\x0f"},
        {"%\ff", "\x0f"},
        {"%\rf", "\x0f"},
        {"%+-", "\0"s},
        {"%-+", "\0"s},
        {"% g", "\0"s},
        {"%ff%80%FE", "\xff\x80\xfe"},
        {"a\0b%00c"s, "a\0b\0c"s},
        {"\xe9\xff+", "\xe9\xff "},
    };
    for (const auto& c : cases) {
        STLString value = c.encoded;
        // A negative count stands for the whole string.
        URLDecode(value, -1);
        EXPECT_EQ(value, c.decoded) << "encoded: " << c.encoded;
    }
}

TEST(URLDecode, DecodesOnlyTheCountedPrefixAndDropsTheRest) {
    // The count is in encoded characters, and an escape it cuts through stays undecoded: with 5 of
    // "%41%42", the second '%' has just one counted character after it, so the result is "A%4".
    const struct {
        std::string encoded;
        long count;
        std::string decoded;
    } cases[] = {
        {"a+b%41xyz", 6, "a bA"}, {"a+b%41xyz", 0, ""}, {"%41%42", 4, "A%"},
        {"%41%42", 5, "A%4"},     {"%41%42", 6, "AB"},  {"+%41", -7, " A"},
    };
    for (const auto& c : cases) {
        STLString value = c.encoded;
        URLDecode(value, c.count);
        EXPECT_EQ(value, c.decoded) << "encoded: " << c.encoded << " count " << c.count;
    }
}

}  // namespace
