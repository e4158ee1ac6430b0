# Build-time settings of the update path and the demo update site.
#
#   QUELMAR_UPDATE_BASE_URL    scheme and host of the update server (bulletin, packages)
#   QUELMAR_COUNTER_URL        the visit counter's address
#   QUELMAR_UPDATE_PUBLIC_KEY  PEM P-256 public key the bulletin signature is checked with;
#                              empty: the demo key pair below
#
# A demo key pair (and a second one the tests use as the wrong key) is made with openssl in
# ${CMAKE_BINARY_DIR}/demo-keys/ when missing; its private key never leaves the build tree.
# The settings become ${CMAKE_BINARY_DIR}/generated/update/update_build_settings.h, read by
# update/update_settings.cpp.
set(QUELMAR_UPDATE_BASE_URL "http://127.0.0.1:8727" CACHE STRING "Update server base URL (scheme and host)")
set(QUELMAR_COUNTER_URL "${QUELMAR_UPDATE_BASE_URL}/count/count.asp?id=20241113&sx=1&ys=43"
    CACHE STRING "Visit counter address")
set(QUELMAR_UPDATE_PUBLIC_KEY "" CACHE FILEPATH "PEM P-256 public key of the update bulletin; empty: the demo key")

# The demo key's private half lies in every build tree: a build that talks to a real update
# server must bring the public key of that server's own key pair.
string(REGEX MATCH "^[A-Za-z][A-Za-z0-9+.-]*://(\\[[^]/]*\\]|[^/:?#]*)" update_host_match "${QUELMAR_UPDATE_BASE_URL}")
set(update_host "${CMAKE_MATCH_1}")
string(TOLOWER "${update_host}" update_host)
if(NOT update_host MATCHES "^(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])$" AND NOT QUELMAR_UPDATE_PUBLIC_KEY)
  message(FATAL_ERROR "QUELMAR_UPDATE_BASE_URL (${QUELMAR_UPDATE_BASE_URL}) is not a loopback address, and no "
                      "QUELMAR_UPDATE_PUBLIC_KEY is given: a build for a real update server needs the public "
                      "key its bulletins are signed with (the demo key's private half is in every build tree).")
endif()

find_program(QUELMAR_OPENSSL openssl REQUIRED)
set(QUELMAR_DEMO_KEY_DIR ${CMAKE_BINARY_DIR}/demo-keys)
file(MAKE_DIRECTORY ${QUELMAR_DEMO_KEY_DIR})

# Makes <name>-private.pem, <name>-public.pem and <name>-public.der unless they exist.
function(quelmar_demo_key_pair name)
  set(private ${QUELMAR_DEMO_KEY_DIR}/${name}-private.pem)
  set(public ${QUELMAR_DEMO_KEY_DIR}/${name}-public.pem)
  if(NOT EXISTS ${private})
    execute_process(COMMAND ${QUELMAR_OPENSSL} ecparam -name prime256v1 -genkey -noout -out ${private}
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "openssl could not make the demo key ${private}")
    endif()
    file(REMOVE ${public})
  endif()
  if(NOT EXISTS ${public})
    execute_process(COMMAND ${QUELMAR_OPENSSL} ec -in ${private} -pubout -out ${public}
                    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "openssl could not write the demo public key ${public}")
    endif()
  endif()
  execute_process(COMMAND ${QUELMAR_OPENSSL} pkey -pubin -in ${public} -outform DER
                          -out ${QUELMAR_DEMO_KEY_DIR}/${name}-public.der
                  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "openssl could not convert ${public}")
  endif()
endfunction()
quelmar_demo_key_pair(bulletin)
quelmar_demo_key_pair(other)

if(QUELMAR_UPDATE_PUBLIC_KEY)
  set(bulletin_key_pem ${QUELMAR_UPDATE_PUBLIC_KEY})
else()
  set(bulletin_key_pem ${QUELMAR_DEMO_KEY_DIR}/bulletin-public.pem)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bulletin_key_pem})
set(bulletin_key_der ${CMAKE_BINARY_DIR}/generated/update/bulletin-public.der)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/update)
execute_process(COMMAND ${QUELMAR_OPENSSL} pkey -pubin -in ${bulletin_key_pem} -outform DER -out ${bulletin_key_der}
                RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(failed)
  message(FATAL_ERROR "QUELMAR_UPDATE_PUBLIC_KEY: ${bulletin_key_pem} is no PEM public key openssl can read")
endif()
file(READ ${bulletin_key_der} key_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " key_bytes "${key_hex}")

function(quelmar_c_string out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
quelmar_c_string(base_url_literal "${QUELMAR_UPDATE_BASE_URL}")
quelmar_c_string(counter_url_literal "${QUELMAR_COUNTER_URL}")
# Written as it stands: the addresses are substituted once, here, and a "${" or "@" in
# them stays as written. The file is replaced only when it changes.
set(settings_header ${CMAKE_BINARY_DIR}/generated/update/update_build_settings.h)
file(WRITE ${settings_header}.new
"// Made by cmake/update.cmake from the build's cache variables; do not edit.
#pragma once
constexpr char kUpdateBaseUrl[] = ${base_url_literal};
constexpr char kVisitCounterUrl[] = ${counter_url_literal};
// SubjectPublicKeyInfo (DER) of the key the update bulletin is signed with.
constexpr unsigned char kBulletinPublicKey[] = {${key_bytes}};
")
file(COPY_FILE ${settings_header}.new ${settings_header} ONLY_IF_DIFFERENT)
file(REMOVE ${settings_header}.new)
foreach(core quelmar_core quelmar_core_san)
  if(TARGET ${core})
    target_include_directories(${core} PUBLIC ${CMAKE_BINARY_DIR}/generated)
  endif()
endforeach()

if(NOT QUELMAR_WINDOWS)
  return()
endif()

# ---- the demo updater and the two packages of the demo site --------------------------
add_executable(demo_updater WIN32 demo/updater/demo_updater.cpp demo/updater/demo_updater.rc)
set_target_properties(demo_updater PROPERTIES OUTPUT_NAME "Quelmar更新程序")
target_link_libraries(demo_updater PRIVATE quelmar_core)
target_link_options(demo_updater PRIVATE -municode)
quelmar_warnings(demo_updater)
quelmar_ship(demo_updater)

set(QUELMAR_DEMO_SITE_DIR ${CMAKE_BINARY_DIR}/demo-site)
set(client_zip ${QUELMAR_DEMO_SITE_DIR}/app/dv3nq.zip)
set(updater_zip ${QUELMAR_DEMO_SITE_DIR}/app/gxcx.zip)
add_custom_command(
  OUTPUT ${client_zip} ${updater_zip} ${QUELMAR_DEMO_SITE_DIR}/bbgg.txt ${QUELMAR_DEMO_SITE_DIR}/bbgg.txt.sig
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/demo/server/make_package.py ${client_zip}
          $<TARGET_FILE:demo_client> "Varneth3内嵌.exe"
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/demo/server/make_package.py ${updater_zip}
          $<TARGET_FILE:demo_updater> "Quelmar更新程序.exe"
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/demo/server/make_site.py --site ${QUELMAR_DEMO_SITE_DIR}
          --client-zip ${client_zip} --updater-zip ${updater_zip}
          --key ${QUELMAR_DEMO_KEY_DIR}/bulletin-private.pem
  DEPENDS demo_client demo_updater ${CMAKE_SOURCE_DIR}/demo/server/make_package.py
          ${CMAKE_SOURCE_DIR}/demo/server/make_site.py
  COMMENT "Packing the demo site: dv3nq.zip, gxcx.zip and the signed bulletin")
add_custom_target(demo_packages ALL DEPENDS ${client_zip} ${updater_zip})
add_dependencies(demo_packages demo_client demo_updater)

# Tests that serve the demo site build it first and find it, the demo keys and the server
# scripts through these.
foreach(t update_tests app_tests flow_bench)
  if(TARGET ${t})
    add_dependencies(${t} demo_packages)
    target_compile_definitions(${t} PRIVATE QUELMAR_DEMO_SITE_DIR="${QUELMAR_DEMO_SITE_DIR}"
                                            QUELMAR_DEMO_KEY_DIR="${QUELMAR_DEMO_KEY_DIR}")
  endif()
endforeach()
# Only a build given its own bulletin key lets the built-in key differ from the demo key.
if(TARGET update_tests AND QUELMAR_UPDATE_PUBLIC_KEY)
  target_compile_definitions(update_tests PRIVATE QUELMAR_CUSTOM_BULLETIN_KEY=1)
endif()
# The start figures walk the real start window and main window over the demo client.
if(TARGET flow_bench)
  target_compile_definitions(flow_bench PRIVATE QUELMAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(flow_bench Quelmar demo_client)
endif()
