// Form decoding against a plain reference: the same fields and values, every
// decoded value no longer than its encoded text, and decoding a prefix (a
// count) the same as decoding the prefix alone. Built with bounds-checked
// string access, so any read past a value's end aborts.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "common/field_map.h"
#include "form/form_data.h"
#include "fuzz_check.h"

namespace {

std::map<STLString, STLString> SplitEncoded(const STLString& body) {
    std::map<STLString, STLString> fields;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        if (end == STLString::npos) end = body.size();
        const STLString field = body.substr(start, end - start);
        const size_t equals = field.find('=');
        if (equals == STLString::npos) {
            fields[field] = "";
        } else {
            fields[field.substr(0, equals)] = field.substr(equals + 1);
        }
        start = end + 1;
    }
    return fields;
}

STLString ReferenceDecode(const STLString& encoded) {
    STLString decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            const char pair[] = {encoded[i + 1], encoded[i + 2], '\0'};
            decoded += static_cast<char>(std::strtol(pair, nullptr, 16) & 0xff);
            i += 2;
        } else {
            decoded += encoded[i] == '+' ? ' ' : encoded[i];
        }
    }
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const STLString body(reinterpret_cast<const char*>(data) + 1, size - 1);

    FieldMap fields;
    ParseFormData(body, fields);
    const auto encoded = SplitEncoded(body);
    FUZZ_CHECK(fields.size() == encoded.size());
    for (const auto& [name, value] : encoded) {
        const auto found = fields.find(name);
        FUZZ_CHECK(found != fields.end());
        FUZZ_CHECK(found->second.size() <= value.size());
        FUZZ_CHECK(found->second == ReferenceDecode(value));
    }

    const long count = data[0] == 0xff ? -1 : static_cast<long>(data[0] % (body.size() + 1));
    STLString value = body;
    URLDecode(value, count);
    const STLString prefix = count < 0 ? body : STLString(body.substr(0, static_cast<size_t>(count)));
    FUZZ_CHECK(value.size() <= prefix.size());
    FUZZ_CHECK(value == ReferenceDecode(prefix));
    return 0;
}
