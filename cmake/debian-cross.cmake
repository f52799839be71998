# Shared part of the cross toolchain files: Debian's cross compilers and the
# multiarch libraries of the target (dpkg --add-architecture, libfoo-dev:ARCH).
# Set SORAMI_DEB_ARCH, SORAMI_TRIPLET, CMAKE_SYSTEM_PROCESSOR and SORAMI_QEMU
# before including it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${SORAMI_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SORAMI_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${SORAMI_TRIPLET})
# Debian's wrapper searches the target's multiarch pkg-config folders only.
set(PKG_CONFIG_EXECUTABLE ${SORAMI_TRIPLET}-pkg-config)
# Tests run under qemu-user; the multiarch libc of the target provides its
# dynamic loader at the path the binaries name.
set(CMAKE_CROSSCOMPILING_EMULATOR ${SORAMI_QEMU})

# libumockdev-dev cannot be installed beside the build machine's own (it is
# not Multi-Arch: same), but its header is the same for every architecture.
# Where the target has only the library (libumockdev0:ARCH), a pkg-config
# file of the build's own pairs that header with it.
set(_sorami_umockdev_lib /usr/lib/${SORAMI_TRIPLET}/libumockdev.so.0)
if(NOT EXISTS /usr/lib/${SORAMI_TRIPLET}/pkgconfig/umockdev-1.0.pc AND EXISTS ${_sorami_umockdev_lib}
   AND CMAKE_BINARY_DIR)
  set(_sorami_pc_dir ${CMAKE_BINARY_DIR}/cross-pkgconfig)
  file(WRITE ${_sorami_pc_dir}/umockdev-1.0.pc
    "Name: umockdev\nDescription: umockdev of the target, header of the build machine\n"
    "Version: 0.17\nRequires: glib-2.0 gobject-2.0\n"
    "Cflags: -I/usr/include/umockdev-1.0\nLibs: ${_sorami_umockdev_lib}\n")
  set(ENV{PKG_CONFIG_PATH} ${_sorami_pc_dir})
endif()
