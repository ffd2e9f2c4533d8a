/*
 * Beta passes on Base's value, with no step through util.
 */
#include "beta/beta.h"

#include "base/base.h"

int Beta() { return Base(); }
