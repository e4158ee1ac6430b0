# Collects the .cpp files of the given folders that belong to this build.
function(quelmar_collect_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f IN LISTS found)
      if(f MATCHES "_win32(_[a-z]+)?\\.cpp$" AND NOT QUELMAR_WINDOWS)
        continue()
      endif()
      if(f MATCHES "_linux(_[a-z]+)?\\.cpp$" AND QUELMAR_WINDOWS)
        continue()
      endif()
      list(APPEND result ${f})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Warnings are errors in the project's own code.
function(quelmar_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter
    -Wno-restrict)  # GCC 12 reports false overlaps inside std::basic_string::append
endfunction()
