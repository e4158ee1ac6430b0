# The texts the program carries (catalogue tables, code viewer table, pinyin table)
# are kept under data/ as UTF-8 with LF line ends for reading and diffing; the build
# turns them into GBK with CR LF and compiles them in.
file(GLOB QUELMAR_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/tables/*.txt)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUELMAR_CARRIED_DATA_CPP ${CMAKE_BINARY_DIR}/generated/carried_data.cpp)
add_custom_command(
  OUTPUT ${QUELMAR_CARRIED_DATA_CPP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/data/embed_tables.py
          ${CMAKE_SOURCE_DIR}/data/tables ${QUELMAR_CARRIED_DATA_CPP}
  DEPENDS ${QUELMAR_DATA_FILES} ${CMAKE_SOURCE_DIR}/data/embed_tables.py
  COMMENT "Embedding the carried tables")
