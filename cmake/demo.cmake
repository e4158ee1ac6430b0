# The demo client "Varneth3内嵌.exe": a client of the project's own that honours the
# embedded client contract, run by the client hosting tests and shown in the demo. Built
# wherever client_tests are built, since those tests start it.
add_executable(demo_client WIN32 demo/client/demo_client.cpp demo/client/game_state.cpp demo/client/demo_client.rc)
set_target_properties(demo_client PROPERTIES OUTPUT_NAME "Varneth3内嵌")
target_link_libraries(demo_client PRIVATE quelmar_core)
target_link_options(demo_client PRIVATE -municode)
quelmar_warnings(demo_client)
quelmar_ship(demo_client)
if(TARGET client_tests)
  add_dependencies(client_tests demo_client quelmar-cli)
endif()
# Both test programs start and end demo clients by name and bind its port 727 in the one
# Wine prefix, and read (app_tests also move) the prefix's Documents folder, so they must
# never run at the same time.
foreach(t app_tests client_tests)
  if(TARGET ${t})
    set_tests_properties(${t} PROPERTIES RESOURCE_LOCK demo_client)
  endif()
endforeach()
