# The web host's page assets (nimbo serve), compiled into the program as
# ${nimbo_serve_embedded}.
set(NIMBO_SERVE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/serve)
set(nimbo_serve_asset_names
  address.js
  api.js
  app.css
  app.js
  design.css
  design.html
  design.js
  events.js
  favicon.svg
  feed.html
  feed.js
  icons.js
  index.html
  report.css
  report.js
  report_pane.js
  state.js
  sync.js
  tree_model.js
  tree_view.js)
list(TRANSFORM nimbo_serve_asset_names PREPEND ${NIMBO_SERVE_DIR}/assets/
  OUTPUT_VARIABLE nimbo_serve_asset_paths)
string(REPLACE ";" "," nimbo_serve_assets_arg "${nimbo_serve_asset_names}")
set(nimbo_serve_embedded ${CMAKE_CURRENT_BINARY_DIR}/generated/serve_assets.cc)
add_custom_command(
  OUTPUT ${nimbo_serve_embedded}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${NIMBO_SERVE_DIR}/assets -DOUTPUT=${nimbo_serve_embedded}
          -DFILES=${nimbo_serve_assets_arg} -P ${NIMBO_SERVE_DIR}/embed_assets.cmake
  DEPENDS ${nimbo_serve_asset_paths} ${NIMBO_SERVE_DIR}/embed_assets.cmake
  COMMENT "Embedding the web host's assets"
  VERBATIM)
