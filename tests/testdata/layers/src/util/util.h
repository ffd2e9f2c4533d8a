/*
 * Declares Util and passes base.h on to whoever includes it.
 */
#pragma once

#include "base/base.h"

int Util();
