/*
 * Declares Base, the function that Util and Beta both call.
 */
#pragma once

int Base();
