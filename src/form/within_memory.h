// A CGI program answers every request with a page of its own, also when
// memory runs out: a form that fits in memory once may not fit twice, and
// splitting it into fields and handing its text on copy it. An abort there
// would leave the web server to answer for the program.
#pragma once

#include <new>
#include <stdexcept>

// Returns what `handle()` returns, or, when memory runs out inside it,
// what `outOfMemory()` returns. A string asked to grow past the largest
// size it can have throws std::length_error; that is running out too.
template <typename Handle, typename OutOfMemory>
auto WithinMemory(Handle handle, OutOfMemory outOfMemory) -> decltype(handle()) {
    try {
        return handle();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return outOfMemory();
}
