# The demo (nimbo demo DIR): its SQL and HTML texts are compiled into the program, and its page
# images and product pictures are drawn by it and encoded with giflib and libjpeg. The hosts that
# fall back on it take its database and its entry-form records through demo_hooks.h.
set(NIMBO_DEMO_DIR ${CMAKE_CURRENT_SOURCE_DIR}/demo)
set(NIMBO_DEMO_TEXTS
  schema.sql:SchemaSql
  data.sql:DataSql
  browser.sql:BrowserSql:sqlite
  schema_pg.sql:SchemaPgSql
  browser.sql:BrowserPgSql:postgresql
  page_head.html:PageHeadHtml
  front_page.html:FrontPageHtml)

set(nimbo_demo_text_files "")
foreach(pair IN LISTS NIMBO_DEMO_TEXTS)
  string(REPLACE ":" ";" parts "${pair}")
  list(GET parts 0 file)
  list(APPEND nimbo_demo_text_files ${NIMBO_DEMO_DIR}/${file})
  list(REMOVE_DUPLICATES nimbo_demo_text_files)
endforeach()
string(REPLACE ";" "," nimbo_demo_texts_arg "${NIMBO_DEMO_TEXTS}")
set(nimbo_demo_embedded ${CMAKE_CURRENT_BINARY_DIR}/generated/demo_texts.cc)
add_custom_command(
  OUTPUT ${nimbo_demo_embedded}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${NIMBO_DEMO_DIR} -DOUTPUT=${nimbo_demo_embedded}
          -DTEXTS=${nimbo_demo_texts_arg} -P ${NIMBO_DEMO_DIR}/embed_texts.cmake
  DEPENDS ${nimbo_demo_text_files} ${NIMBO_DEMO_DIR}/embed_texts.cmake
  COMMENT "Embedding the demo's SQL and HTML texts"
  VERBATIM)

add_library(nimbo_demo STATIC
  ${NIMBO_DEMO_DIR}/artwork.cc
  ${NIMBO_DEMO_DIR}/canvas.cc
  ${NIMBO_DEMO_DIR}/demo.cc
  ${NIMBO_DEMO_DIR}/demo_hooks.cc
  ${NIMBO_DEMO_DIR}/demo_pg.cc
  ${nimbo_demo_embedded})
target_include_directories(nimbo_demo PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# Its hooks hand the demo to a browsing session (demo_hooks.h).
target_link_libraries(nimbo_demo PUBLIC nimbo_session)
target_link_libraries(nimbo_demo PRIVATE SQLite::SQLite3 PostgreSQL::PostgreSQL GIF::GIF JPEG::JPEG)
nimbo_warnings(nimbo_demo)
