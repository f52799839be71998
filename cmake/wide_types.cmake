# On a 32-bit target (armhf) off_t, ino_t and time_t are 32 bits wide unless
# asked otherwise: readdir() then fails with EOVERFLOW on a file system that
# hands out 64-bit directory offsets (ext4, overlayfs, NFS), stat() on a large
# file or inode number, and the clock and the day log end in January 2038.
# Debian's future=+lfs and abi=+time64. No library interface that a program
# here uses carries a time_t: GLib's, glibmm's and gtk's that do (dates set
# from a time_t, bookmark files, recently used files) are not called, and
# libmosquitto and cairo have none; the armhf package test checks the
# binaries' symbols.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
  # The tests' preload libraries of Debian 12 (libfaketime 0.9.10, umockdev
  # 0.17) catch only the 32-bit time calls (clock_gettime, not
  # __clock_gettime64; ioctl, not __ioctl_time64): under them a build with a
  # 64-bit time_t runs on the real clock and the real bus. So a build with
  # the tests keeps the 32-bit time_t; the package is built without them.
  if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
    set(_sorami_time64 OFF)
  else()
    set(_sorami_time64 ON)
  endif()
  option(SORAMI_TIME64 "64-bit time_t on a 32-bit target" ${_sorami_time64})
  if(SORAMI_TIME64)
    add_compile_definitions(_TIME_BITS=64)
  endif()
endif()
