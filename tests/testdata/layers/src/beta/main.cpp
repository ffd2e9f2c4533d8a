/*
 * Runs Beta and hands its result back as exit status.
 */
#include "beta/beta.h"

int main() { return Beta(); }
