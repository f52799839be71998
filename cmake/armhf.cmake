# Cross build for 32-bit Debian armhf, ARMv7 with hardware floating point
# (Pi 2 and later; not Pi 1 or Pi Zero, which are ARMv6):
#   cmake -S . -B build/armhf --toolchain cmake/armhf.cmake
set(SORAMI_DEB_ARCH armhf)
set(SORAMI_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SORAMI_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
