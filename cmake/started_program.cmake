# In a cross build the tests run under the build's emulator (qemu-user). The
# programs that they start themselves are started through a small script
# that runs them there too: without binfmt_misc the kernel cannot.
#   sorami_started_program(target): SORAMI_STARTED_<target> holds its path.
function(sorami_started_program target)
  set(path $<TARGET_FILE:${target}>)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    # Each word quoted for the shell: the emulator's LD_LIBRARY_PATH names
    # the build folder, which may hold a space.
    set(emulator "")
    foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(REPLACE "'" "'\\''" word "${word}")
      string(APPEND emulator "'${word}' ")
    endforeach()
    set(path ${CMAKE_CURRENT_BINARY_DIR}/emulated/${target})
    file(GENERATE OUTPUT ${path}
      CONTENT "#!/bin/sh\nexec ${emulator}'$<TARGET_FILE:${target}>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
  endif()
  set(SORAMI_STARTED_${target} ${path} PARENT_SCOPE)
endfunction()
