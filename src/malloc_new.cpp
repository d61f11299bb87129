// MallocNew's operators: malloc and free, with the new handler's loop for the plain new only.
#include "malloc_new.h"

#include <cstdlib>

void* MallocNew::operator new(std::size_t size) {
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* MallocNew::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size);
}

void MallocNew::operator delete(void* p) noexcept {
  std::free(p);
}

void MallocNew::operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
