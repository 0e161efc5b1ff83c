// The allocation hook: malloc, calloc, realloc and the aligned variants are
// defined here and forward to glibc's own entry points. Symbols of the
// executable come first in the dynamic lookup, so liballeg and libstdc++ call
// these as well.
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

static std::atomic<bool> counting{false};
static std::atomic<int64_t> allocations{0};

static void note_allocation() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

void start_counting_allocations() {
  allocations.store(0);
  counting.store(true);
}

int64_t stop_counting_allocations() {
  counting.store(false);
  return allocations.load();
}

int64_t counted_allocations() { return allocations.load(); }

extern "C" {

void* malloc(size_t size) noexcept {
  note_allocation();
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  note_allocation();
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
  note_allocation();
  return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept { __libc_free(pointer); }

void* memalign(size_t alignment, size_t size) noexcept {
  note_allocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
  note_allocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
  // The alignment must be a power of two multiple of sizeof(void*).
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  note_allocation();
  void* pointer = __libc_memalign(alignment, size);
  if (!pointer) return ENOMEM;
  *result = pointer;
  return 0;
}

}  // extern "C"
