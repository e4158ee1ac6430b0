# The skin library: a DLL of the build's own width, built here from support/skin_library/,
# carried inside the program together with the skin (data/skin/quelmar.she) as constant
# byte arrays, and mapped from memory at run time. Windows builds only.
if(NOT QUELMAR_WINDOWS)
  return()
endif()

set(skin_generated ${CMAKE_BINARY_DIR}/generated/skin)

# oleaut32's text functions imported by ordinal, through an import library of our own: the
# toolchain's import library names them.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(STDCALL_4 "@4")
  set(skin_entry _SkinLibraryEntry@12)
else()
  set(STDCALL_4 "")
  set(skin_entry SkinLibraryEntry)
endif()
configure_file(${CMAKE_SOURCE_DIR}/support/skin_library/oleaut32_ordinals.def.in
               ${skin_generated}/oleaut32_ordinals.def @ONLY)
string(REGEX REPLACE "g\\+\\+(-posix|-win32)?$" "dlltool" skin_dlltool_name "${CMAKE_CXX_COMPILER}")
find_program(QUELMAR_DLLTOOL NAMES ${skin_dlltool_name} REQUIRED)
add_custom_command(
  OUTPUT ${skin_generated}/liboleaut32_ordinals.a
  COMMAND ${QUELMAR_DLLTOOL} -d ${skin_generated}/oleaut32_ordinals.def -l ${skin_generated}/liboleaut32_ordinals.a
  DEPENDS ${skin_generated}/oleaut32_ordinals.def
  COMMENT "Import library for oleaut32 by ordinal")
add_custom_target(quelmar_skin_ordinals DEPENDS ${skin_generated}/liboleaut32_ordinals.a)

# No C runtime start-up code (nothing in the library needs it and the loader then has no
# thread-local storage to set up); libgcc static; a preferred base of its own and a
# relocation table, so a load elsewhere works.
add_library(quelmar_skin MODULE ${CMAKE_SOURCE_DIR}/support/skin_library/skin_library.cpp)
set_target_properties(quelmar_skin PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/skin)
add_dependencies(quelmar_skin quelmar_skin_ordinals)
target_compile_definitions(quelmar_skin PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN)
target_compile_options(quelmar_skin PRIVATE -Os -fno-exceptions -fno-rtti)
quelmar_warnings(quelmar_skin)
target_link_options(quelmar_skin PRIVATE -nostartfiles -Wl,-e,${skin_entry} -static-libgcc -static-libstdc++ -s
  -Wl,--dynamicbase -Wl,--enable-reloc-section -Wl,--image-base,0x10000000 -Wl,--kill-at)
target_link_libraries(quelmar_skin PRIVATE ${skin_generated}/liboleaut32_ordinals.a comctl32 msimg32 gdi32 user32 kernel32)

set(skin_carried_cpp ${skin_generated}/skin_carried.cpp)
add_custom_command(
  OUTPUT ${skin_carried_cpp}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/data/skin/embed_skin.py
          $<TARGET_FILE:quelmar_skin> ${CMAKE_SOURCE_DIR}/data/skin/quelmar.she ${skin_carried_cpp}
  DEPENDS quelmar_skin ${CMAKE_SOURCE_DIR}/data/skin/quelmar.she ${CMAKE_SOURCE_DIR}/data/skin/embed_skin.py
  COMMENT "Embedding the skin library and the skin")
target_sources(quelmar_core PRIVATE ${skin_carried_cpp})
