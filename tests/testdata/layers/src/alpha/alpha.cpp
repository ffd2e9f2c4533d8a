/*
 * Alpha passes on Util's value, which makes alpha depend on util.
 */
#include "alpha/alpha.h"

#include <cstdio>

#include "util/util.h"

int Alpha() { return Util(); }
