// Linked into the two programs of the mingw-w64 build only. The programs never
// throw or catch; a failed allocation or a broken bound ends the process. With
// these definitions the static C++ runtime's exception, demangling and
// threading machinery is not linked in, which keeps each program a fraction of
// its size otherwise (about 50 KiB instead of 270 KiB).
#include <cstddef>
#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_length_error(const char*) { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
void __glibcxx_assert_fail(const char*, int, const char*, const char*) noexcept { std::abort(); }
}  // namespace std

void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) std::abort();
    return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// The math error handler that the startup code installs. Neither program
// calls a math function; handing back 0 asks the C runtime's own handling,
// as the library's default does, without its report to a console these
// programs do not have (which would link the formatted output).
struct _exception;
extern "C" int _matherr(struct _exception*) { return 0; }

// The startup code's fix-up of data imported from DLLs by address. The
// programs link with auto-import and run-time pseudo-relocations turned off
// (link_small_runtime in cmake/Compiler.cmake): the linker refuses any import
// that would need a fix-up, so the list is always empty and there is nothing
// to do.
extern "C" void _pei386_runtime_relocator() {}
