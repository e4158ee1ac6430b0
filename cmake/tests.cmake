# tests/<folder>/*.cpp           -> one GoogleTest program per folder, <folder>_tests
#                                   (platform suffixes as for the sources)
# tests/<folder>/programs/*.cpp  -> one helper program per file, named after the file
#                                   (real processes that tests start: targets, servers)
# bench/*.cpp                    -> one benchmark program per file (native, Google Benchmark)
#
# Natively the tests link a copy of the core built with AddressSanitizer and UBSan;
# the CLI and the benchmarks link the plain, optimised core.
set(test_core quelmar_core)
# Natively the tests' own code and the sanitized core they run on are built at -O1 with line
# tables only (the sanitizers' usual level; failures still name their file and line), which
# about halves that build. The Windows trees keep the product's flags for their tests: built
# so, the 32-bit tests failed under 32-bit Wine (sockets of the test servers going invalid,
# a window test hanging), which -O2 -g does not show.
set(test_code_flags)
if(NOT QUELMAR_WINDOWS)
  set(test_code_flags -O1 -g1)
  set(sanitize -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_library(quelmar_core_san STATIC ${core_sources} ${QUELMAR_CARRIED_DATA_CPP})
  target_include_directories(quelmar_core_san PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(quelmar_core_san PUBLIC quelmar_deps)
  target_compile_options(quelmar_core_san PUBLIC ${sanitize})
  # The sanitizers' usual level, with line tables for their reports: this copy of the core
  # only runs the tests, and at -O2 -g it took twice as long to build.
  target_compile_options(quelmar_core_san PRIVATE ${test_code_flags})
  target_link_options(quelmar_core_san PUBLIC ${sanitize})
  quelmar_warnings(quelmar_core_san)
  set(test_core quelmar_core_san)
  include(GoogleTest)
endif()

file(GLOB test_dirs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/*)
foreach(dir IN LISTS test_dirs)
  if(NOT IS_DIRECTORY ${dir})
    continue()
  endif()
  get_filename_component(name ${dir} NAME)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  quelmar_collect_sources(sources ${rel})
  if(sources)
    add_executable(${name}_tests ${sources})
    target_link_libraries(${name}_tests PRIVATE ${test_core} GTest::gtest_main GTest::gtest)
    target_compile_options(${name}_tests PRIVATE ${test_code_flags})
    target_compile_definitions(${name}_tests PRIVATE QUELMAR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      QUELMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    quelmar_warnings(${name}_tests)
    if(QUELMAR_WINDOWS)
      # The wrapper runs the program under Wine and passes it only on exit status 0, GoogleTest's
      # own "[  PASSED  ]" summary, no "[  FAILED  ]" and no crash report of Wine or the runtime.
      add_test(NAME ${name}_tests
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-test.sh ${QUELMAR_WINE_ARCH} $<TARGET_FILE:${name}_tests>)
      # The wrapper bounds the program itself (600 s, scaled where programs run slower);
      # ctest's own --timeout stays a backstop.
    else()
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    endif()
  endif()
  quelmar_collect_sources(programs ${rel}/programs)
  foreach(p IN LISTS programs)
    get_filename_component(stem ${p} NAME_WE)
    string(REGEX REPLACE "_(win32|linux)$" "" stem ${stem})
    add_executable(${stem} ${p})
    target_link_libraries(${stem} PRIVATE quelmar_core)
    if(NOT QUELMAR_WINDOWS)
      target_compile_options(${stem} PRIVATE -Wall -Wextra)
      # Symbols bound at start: a lazy binding saves the vector registers on the stack, and a
      # register that last held read-only strings would leave stray copies of planted values
      # in the private memory that the tests scan.
      target_link_options(${stem} PRIVATE -Wl,-z,now)
    endif()
    if(TARGET ${name}_tests)
      add_dependencies(${name}_tests ${stem})
    endif()
  endforeach()
endforeach()

# The program's test build (Quelmar-test.exe): the product's own start with the client's port
# movable, for the test that starts the program where no private network namespace can be
# made (tests/app/test_build/).
if(QUELMAR_WINDOWS AND TARGET Quelmar AND TARGET app_tests)
  add_executable(Quelmar_test WIN32 ${CMAKE_SOURCE_DIR}/tests/app/test_build/entry_win32.cpp
                 ${CMAKE_SOURCE_DIR}/app/resources/quelmar.rc)
  set_target_properties(Quelmar_test PROPERTIES OUTPUT_NAME "Quelmar-test")
  target_include_directories(Quelmar_test PRIVATE ${CMAKE_BINARY_DIR}/generated/resources)
  target_link_libraries(Quelmar_test PRIVATE quelmar_core)
  target_link_options(Quelmar_test PRIVATE -municode)
  quelmar_warnings(Quelmar_test)
  add_dependencies(app_tests Quelmar_test)
endif()

# The CLI's own lines, each checked by its output and, like every other test, by its exit
# status and the absence of a crash report (scripts/output-test.sh).
if(QUELMAR_WINDOWS)
  set(cli_command ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh ${QUELMAR_WINE_ARCH} $<TARGET_FILE:quelmar-cli>)
else()
  set(cli_command $<TARGET_FILE:quelmar-cli>)
endif()
add_test(NAME cli_version COMMAND ${CMAKE_SOURCE_DIR}/scripts/output-test.sh "^quelmar-cli 1\\.1\\.3\\.0" ${cli_command} --version)
add_test(NAME cli_help COMMAND ${CMAKE_SOURCE_DIR}/scripts/output-test.sh "usage: quelmar-cli" ${cli_command} --help)

if(NOT QUELMAR_WINDOWS)
  file(GLOB bench_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  foreach(b IN LISTS bench_sources)
    get_filename_component(stem ${b} NAME_WE)
    add_executable(${stem} ${b})
    target_link_libraries(${stem} PRIVATE quelmar_core benchmark::benchmark)
    quelmar_warnings(${stem})
  endforeach()
endif()

