# The default text table: data/MURMURIX.TXT compiled by mxtext into
# ${CMAKE_BINARY_DIR}/data/MURMURIX.DAT on every build in which the source changed, so that
# the tests and the demo installation find a table at a known place.
set(MX_TEXT_SOURCE ${CMAKE_SOURCE_DIR}/data/MURMURIX.TXT)
set(MX_TEXT_TABLE ${CMAKE_BINARY_DIR}/data/MURMURIX.DAT)

add_custom_command(
  OUTPUT ${MX_TEXT_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data
  COMMAND mxtext compile ${MX_TEXT_SOURCE} ${MX_TEXT_TABLE}
  DEPENDS mxtext ${MX_TEXT_SOURCE}
  COMMENT "Compiling the text table MURMURIX.DAT"
  VERBATIM)
add_custom_target(mx_text_table ALL DEPENDS ${MX_TEXT_TABLE})

