# The hardening Debian builds its own packages with (dpkg-buildflags with hardening=+all): a
# canary in every function with a buffer on its stack, checked string and memory functions where
# the size is known, stack probes so that a large frame cannot jump past the guard page,
# control-flow marks for the processor's shadow stack and branch tracking, a position-independent
# program, and relocations resolved at the start and then made read-only. Each is asked for only
# where the compiler or the linker knows it (the control-flow marks are x86's).
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "kaldrix_has${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(-Wformat -Werror=format-security)

# The checked functions need the optimiser, and a sanitizer checks the same calls more closely:
# only optimised builds without one, and never below a level the compiler already sets itself.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles("
  #ifdef _FORTIFY_SOURCE
  #error the compiler sets _FORTIFY_SOURCE itself
  #endif
  int main() { return 0; }" kaldrix_fortify_left_to_us)
unset(CMAKE_REQUIRED_FLAGS)
if(kaldrix_fortify_left_to_us AND NOT KALDRIX_SANITIZE AND NOT KALDRIX_FUZZ)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -Wl,-z,relro -Wl,-z,now)
  string(MAKE_C_IDENTIFIER "kaldrix_has${flag}" known)
  check_linker_flag(CXX ${flag} ${known})
  if(${known})
    add_link_options(${flag})
  endif()
endforeach()
