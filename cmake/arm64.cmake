# Cross build for 64-bit Raspberry Pi OS / Debian arm64 (Pi 3, 4, 5, Zero 2 W):
#   cmake -S . -B build/arm64 --toolchain cmake/arm64.cmake
set(SORAMI_DEB_ARCH arm64)
set(SORAMI_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SORAMI_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
