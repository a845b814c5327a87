# The text catalogue: texts/<language>.po compiled into a table of the common library. The
# compiler checks the catalogue against itself and against every source that names a text.
set(ARMLOADER_TEXT_LANGUAGES ru en)  # the order of `Language`
set(ARMLOADER_TEXT_TABLE ${ARMLOADER_GENERATED_DIR}/text_catalogue.cpp)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE armloader_text_users CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/common/*.cpp ${PROJECT_SOURCE_DIR}/common/*.h
  ${PROJECT_SOURCE_DIR}/platform/*.cpp ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/link/*.cpp ${PROJECT_SOURCE_DIR}/link/*.h
  ${PROJECT_SOURCE_DIR}/image/*.cpp ${PROJECT_SOURCE_DIR}/image/*.h
  ${PROJECT_SOURCE_DIR}/job/*.cpp ${PROJECT_SOURCE_DIR}/job/*.h
  ${PROJECT_SOURCE_DIR}/cli/*.cpp ${PROJECT_SOURCE_DIR}/cli/*.h
  ${PROJECT_SOURCE_DIR}/app/*.cpp ${PROJECT_SOURCE_DIR}/app/*.h
  ${PROJECT_SOURCE_DIR}/sim/*.cpp ${PROJECT_SOURCE_DIR}/sim/*.h)
list(JOIN armloader_text_users "\n" armloader_text_user_lines)
file(CONFIGURE OUTPUT ${ARMLOADER_GENERATED_DIR}/text_users.list CONTENT "${armloader_text_user_lines}\n")

set(armloader_text_files)
set(armloader_text_args)
foreach(language IN LISTS ARMLOADER_TEXT_LANGUAGES)
  list(APPEND armloader_text_files ${PROJECT_SOURCE_DIR}/texts/${language}.po)
  list(APPEND armloader_text_args ${language}=${PROJECT_SOURCE_DIR}/texts/${language}.po)
endforeach()

add_custom_command(
  OUTPUT ${ARMLOADER_TEXT_TABLE}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/compile_texts.py table
          ${ARMLOADER_TEXT_TABLE} ${armloader_text_args}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/compile_texts.py ${armloader_text_files}
  COMMENT "Compiling the text catalogue"
  VERBATIM)

# The sources against the catalogue: rerun when a source changes, without remaking the table.
set(armloader_text_uses_stamp ${ARMLOADER_GENERATED_DIR}/text_uses.stamp)
add_custom_command(
  OUTPUT ${armloader_text_uses_stamp}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/compile_texts.py uses
          ${armloader_text_uses_stamp} ${ARMLOADER_GENERATED_DIR}/text_users.list ${armloader_text_args}
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/compile_texts.py ${armloader_text_files} ${armloader_text_users}
  COMMENT "Checking the sources' texts against the catalogue"
  VERBATIM)
add_custom_target(armloader_text_uses ALL DEPENDS ${armloader_text_uses_stamp})
