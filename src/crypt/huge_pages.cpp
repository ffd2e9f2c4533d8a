#include "crypt/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

const uintptr_t kHugePageSize = uintptr_t{2} << 20;
// Below this a buffer holds too few whole huge pages to be worth a call.
const size_t kSmallestAdvisedSize = size_t{8} << 20;

}  // namespace

void AdviseHugePages(const void* data, size_t size) {
    if (size < kSmallestAdvisedSize) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + kHugePageSize - 1) & ~(kHugePageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHugePageSize - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
