# nimbo_session: the browsing session every host shares (the nimbo program's commands, the web
# host, nimbo-desk), its typed events and their JSON lines. It knows no command line and no demo.
add_library(nimbo_session STATIC
  session/browser_session.cc
  session/design_instance.cc
  session/json_lines.cc
  session/session_events.cc)
target_include_directories(nimbo_session PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(nimbo_session PUBLIC nimbo::nimbo nlohmann_json::nlohmann_json)
nimbo_warnings(nimbo_session)

# The session's command-line options, registered by the nimbo program's commands and nimbo-desk.
add_library(nimbo_session_options STATIC session_options.cc)
target_link_libraries(nimbo_session_options PUBLIC nimbo_session CLI11::CLI11)
nimbo_warnings(nimbo_session_options)
