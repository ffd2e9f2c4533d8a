/*
 * Declares Alpha for its definition and for main.cpp beside it.
 */
#pragma once

int Alpha();
