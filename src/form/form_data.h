// URL-encoded form bodies, as browsers POST them.
//
// Splitting works on the encoded text: '&' ends a field and the first '='
// in a field ends its name. Names are kept exactly as sent, never decoded;
// values are decoded ('+' is a space, '%' and two characters one byte). The
// last field of a name wins. Every byte sequence is a valid body.
#pragma once

#include "common/field_map.h"
#include "common/stl_string.h"

// Splits `body` into fields and stores each decoded value under its name.
void ParseFormData(const STLString& body, FieldMap& fields);

// Decodes the first `count` characters of `value` in place and drops the
// rest; a negative count decodes the whole string. The two characters after
// a '%' are read as one base-16 number by strtol and kept modulo 256.
void URLDecode(STLString& value, long count);
