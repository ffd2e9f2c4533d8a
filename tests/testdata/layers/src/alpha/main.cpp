/*
 * Runs Alpha and hands its result back as exit status.
 */
#include "alpha/alpha.h"

int main() { return Alpha(); }
