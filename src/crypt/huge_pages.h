// Large buffers in 2 MiB pages: the text and the message of a large input
// span hundreds of thousands of 4 KiB pages, and the first touch of each
// costs a page fault that can outweigh the encryption itself.
#pragma once

#include <cstddef>

// Asks the system to back the untouched buffer at `data` with huge pages
// where it can. Only advice: ignored for small buffers and where the
// system declines.
void AdviseHugePages(const void* data, size_t size);
