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
# dynamic loader at the path the binaries name. The full path: tests start
# programs with a PATH of their own.
find_program(SORAMI_QEMU_PROGRAM ${SORAMI_QEMU})
set(CMAKE_CROSSCOMPILING_EMULATOR ${SORAMI_QEMU_PROGRAM})

# umockdev's development files and its preload library (packages
# libumockdev-dev and umockdev) cannot be installed beside the build
# machine's own: they are not Multi-Arch: same. Its header is the same for
# every architecture, and libumockdev0:ARCH can be installed. So where the
# target lacks them, the build folder gets a pkg-config file and a link that
# pair that header with the target's library, and the target's preload
# library, taken from its package (apt-get download, no root needed), which
# the emulator finds through LD_LIBRARY_PATH. Done once, by the project's own
# reading of this file: try_compile reads it again with a folder of its own.
set(_sorami_lib /usr/lib/${SORAMI_TRIPLET})
if(NOT DEFINED ENV{SORAMI_CROSS_DIR} AND EXISTS ${_sorami_lib}/libumockdev.so.0)
  set(ENV{SORAMI_CROSS_DIR} ${CMAKE_BINARY_DIR}/cross-umockdev)
  set(_sorami_dir $ENV{SORAMI_CROSS_DIR})
  if(NOT EXISTS ${_sorami_lib}/pkgconfig/umockdev-1.0.pc)
    file(WRITE ${_sorami_dir}/umockdev-1.0.pc
      "Name: umockdev\nDescription: umockdev of the target, header of the build machine\n"
      "Version: 0.17\nRequires: glib-2.0 gobject-2.0\n"
      "Cflags: -I/usr/include/umockdev-1.0\nLibs: -lumockdev\n")
    file(CREATE_LINK ${_sorami_lib}/libumockdev.so.0 ${_sorami_dir}/libumockdev.so SYMBOLIC)
    set(ENV{PKG_CONFIG_PATH} ${_sorami_dir})
  endif()
  if(NOT EXISTS ${_sorami_lib}/libumockdev-preload.so.0 AND NOT EXISTS ${_sorami_dir}/libumockdev-preload.so.0)
    execute_process(COMMAND dpkg-query -W -f=\${Version} libumockdev0:${SORAMI_DEB_ARCH}
      OUTPUT_VARIABLE _sorami_version)
    execute_process(COMMAND apt-get download -qq umockdev:${SORAMI_DEB_ARCH}=${_sorami_version}
      WORKING_DIRECTORY ${_sorami_dir} RESULT_VARIABLE _sorami_failed)
    file(GLOB _sorami_deb ${_sorami_dir}/umockdev_*.deb)
    if(_sorami_failed OR NOT _sorami_deb)
      message(WARNING "No umockdev preload library for ${SORAMI_DEB_ARCH}: the bus tests cannot run")
    else()
      execute_process(COMMAND dpkg-deb -x ${_sorami_deb} ${_sorami_dir}/tree)
      file(CREATE_LINK ${_sorami_dir}/tree${_sorami_lib}/libumockdev-preload.so.0
        ${_sorami_dir}/libumockdev-preload.so.0 SYMBOLIC)
    endif()
  endif()
endif()
# The link is found as a library of the search path rather than by a -L in
# the pkg-config file, which cannot hold a folder with a space in its name.
if(EXISTS $ENV{SORAMI_CROSS_DIR}/libumockdev.so)
  list(APPEND CMAKE_LIBRARY_PATH $ENV{SORAMI_CROSS_DIR})
endif()
if(EXISTS $ENV{SORAMI_CROSS_DIR}/libumockdev-preload.so.0)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LD_LIBRARY_PATH=$ENV{SORAMI_CROSS_DIR})
endif()
