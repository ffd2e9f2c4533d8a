/*
 * Util returns Base's value; Base's declaration arrives through util.h.
 */
#include "util/util.h"

int Util() { return Base(); }
