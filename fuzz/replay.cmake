# Replays every fuzz target's seed corpus with the ordinary compiler (no
# libFuzzer), so the native and sanitizer presets keep the seeds passing.
# Included from tests/native/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)

foreach(target IN LISTS FUZZ_TARGETS)
  add_executable(fuzz_replay_${target}
    ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp
  )
  target_link_libraries(fuzz_replay_${target} PRIVATE core tool_limit platform)
  add_test(NAME fuzz_replay_${target}
           COMMAND fuzz_replay_${target} ${CMAKE_CURRENT_LIST_DIR}/corpus/${target})
  set_tests_properties(fuzz_replay_${target} PROPERTIES TIMEOUT 60)
endforeach()
