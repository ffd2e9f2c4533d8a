/*
 * Declares Beta for its definition and for main.cpp beside it.
 */
#pragma once

int Beta();
