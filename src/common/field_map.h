// Form fields by name: one entry per name, names compared byte for byte.
#pragma once

#include <map>

#include "common/stl_string.h"

using FieldMap = std::map<STLString, STLString>;
