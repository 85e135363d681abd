# The prefix of the cross-built libraries (Assimp and meshoptimizer; on Windows openh264
# too), in the variable named by out: given when set, else the one scripts/<script> prints
# (it builds them once per machine and finds them in its cache afterwards). Used by the
# top level (Windows) and tools/vitrelle-model (the web).
function(vitrelle_deps_prefix script platform given out)
  set(deps ${given})
  if(NOT deps)
    message(STATUS "Libraries for ${platform}: scripts/${script}")
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/${script}
      OUTPUT_VARIABLE deps_out RESULT_VARIABLE deps_rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT deps_rc EQUAL 0)
      message(FATAL_ERROR "scripts/${script} failed (run scripts/install-deps.sh test first)")
    endif()
    string(REGEX REPLACE ".*\n" "" deps "${deps_out}")
    message(STATUS "Libraries for ${platform}: ${deps}")
  endif()
  set(${out} ${deps} PARENT_SCOPE)
endfunction()
