# Cross-compiles the portable core and its tests for 32-bit x86 Linux (Debian's g++-i686-linux-gnu):
# an ILP32 target, where long and size_t are 32 bits as on 32-bit Windows, which the native LP64
# build cannot show. The tests run through qemu-user, with the target's libraries from the cross
# toolchain's folder; the host needs no i386 package.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The address sanitizer's leak check stops the program's threads with ptrace, which qemu-user does
# not emulate: the check would hang at every exit. Leaks are checked by the native host build. (The
# sanitizer reads its options from /proc/self/environ, qemu's own: they are set for qemu, not with -E.)
# The target's libraries come from the cross toolchain's folder only: the loader would otherwise take
# the host's /lib32 libc (through the host's ld.so.cache) beside the toolchain's own loader, a pair
# that loops for ever at the first thread. The toolchain's folder has no iconv modules: those of the
# same glibc for 32-bit programs (Debian's libc6-i386, an amd64 package) convert code page 936.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0
    qemu-i386-static -L /usr/i686-linux-gnu -E LD_LIBRARY_PATH=/usr/i686-linux-gnu/lib -E GCONV_PATH=/usr/lib32/gconv)
