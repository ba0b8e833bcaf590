// The throwing forms of operator new, over mimalloc. Built into the program
// only with mimalloc. The library's own operators, as Debian builds it (in
// C), find no new-handler and abort the process when an allocation fails,
// without a word; these throw std::bad_alloc as the language requires, so that
// the entry can report the failure. The nothrow forms and every operator
// delete stay the library's.
#include <mimalloc.h>

#include <cstddef>
#include <new>

namespace {

template <typename Allocate>
void* allocate_or_throw(Allocate allocate) {
  for (;;) {
    if (void* p = allocate()) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate(std::size_t size) {
  return allocate_or_throw([size] { return mi_malloc(size); });
}

void* allocate(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(
      [size, alignment] { return mi_malloc_aligned(size, static_cast<std::size_t>(alignment)); });
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, alignment);
}
