// The tools' operator new and delete (Linux): the first 2 MiB that a tool
// allocates come from one huge page.
//
// A tool allocates all its memory at start (stream buffers, the framer's
// block, mfcc's tables: 0.5 to 1.3 MiB) and then touches every page of it.
// On the virtual machines we measured, the first touch of a 4 KiB page costs
// about 12 us (a fault, then the hypervisor's own), 150 to 300 of them per
// tool per run; one 2 MiB huge page is mapped by a single fault, in about a
// tenth of a millisecond. Memory given back is not reused: a tool frees
// little, and nothing per record. Beyond 2 MiB, and where no huge page can be
// had, memory comes from malloc as usual.
//
// Linked into the tool executables only (tools/CMakeLists.txt), never into a
// sanitizer build, whose runtime must see every allocation.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);

struct Arena {
  std::byte* begin = nullptr;
  std::byte* next = nullptr;
  std::byte* end = nullptr;
};

// One huge page's worth of address space, aligned to a huge page, which the
// kernel may then back with one.
Arena makeArena() {
  void* mapped =
      ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return {};
  auto* first = static_cast<std::byte*>(mapped);
  const auto address = reinterpret_cast<std::uintptr_t>(first);
  std::byte* aligned = first + ((kHugePage - address % kHugePage) % kHugePage);
  if (aligned > first) ::munmap(first, static_cast<std::size_t>(aligned - first));
  ::munmap(aligned + kHugePage,
           static_cast<std::size_t>(first + 2 * kHugePage - aligned - kHugePage));
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, kHugePage, MADV_HUGEPAGE);
#endif
  return {aligned, aligned, aligned + kHugePage};
}

Arena& arena() {
  static Arena theArena = makeArena();
  return theArena;
}

}  // namespace

void* operator new(std::size_t size) {
  Arena& memory = arena();
  const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
  if (rounded >= size && static_cast<std::size_t>(memory.end - memory.next) >= rounded) {
    void* block = memory.next;
    memory.next += rounded;
    return block;
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  const Arena& memory = arena();
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  if (address >= reinterpret_cast<std::uintptr_t>(memory.begin) &&
      address < reinterpret_cast<std::uintptr_t>(memory.end))
    return;
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
