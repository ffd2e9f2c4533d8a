#pragma once

#include "common/stl_string.h"

// "dt=" + the calendar time in decimal seconds + ",", encrypted into every
// message so the recipient can tell when it was written.
STLString MakeDateStamp();
