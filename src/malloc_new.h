// MallocNew: a base whose class-specific operator new takes the memory from malloc, so that
// `new (std::nothrow) T()` gives nullptr when the memory cannot be had, without calling operator
// new's handler (test_case5's ends the run): a pool thread whose state cannot be had is one the
// run does without. Plain `new` (std::make_unique) acts as the global operator new does: the
// handler, else std::bad_alloc. Each costs one malloc or free.
#pragma once

#include <cstddef>
#include <new>

struct MallocNew {
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
};
