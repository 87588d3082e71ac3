# harlix_feature_qml(<target> URI <uri> [QML_FILES <files>...] [SOURCES <files>...]
#                    [RESOURCES <files>...] [IMPORTS <uris>...] [DEPENDENCIES <uris>...])
#
# A feature folder's own QML module: the static library <target> (made here when it does not
# exist yet) with its QML files, its C++ types (QML_ELEMENT, QML_SINGLETON in SOURCES) and the
# static plugin <target>plugin that programs import with Q_IMPORT_QML_PLUGIN(<Uri_with_underscores>Plugin).
# Every module lies under ${CMAKE_BINARY_DIR}/qml by its URI's path and under /qt/qml in the
# resources, so qmllint and the engine find sibling modules; each gets its <target>_qmllint,
# which all_qmllint runs.
function(harlix_feature_qml target)
  cmake_parse_arguments(QM "" "URI" "QML_FILES;SOURCES;RESOURCES;IMPORTS;DEPENDENCIES" ${ARGN})
  if(NOT QM_URI)
    message(FATAL_ERROR "harlix_feature_qml(${target}): URI is missing")
  endif()
  if(NOT TARGET ${target})
    qt_add_library(${target} STATIC)
  endif()
  string(REPLACE "." "/" uri_path "${QM_URI}")
  set(extra)
  if(QM_IMPORTS)
    list(APPEND extra IMPORTS ${QM_IMPORTS})
  endif()
  if(QM_DEPENDENCIES)
    list(APPEND extra DEPENDENCIES ${QM_DEPENDENCIES})
  endif()
  if(QM_SOURCES)
    list(APPEND extra SOURCES ${QM_SOURCES})
  endif()
  if(QM_RESOURCES)
    list(APPEND extra RESOURCES ${QM_RESOURCES})
  endif()
  qt_add_qml_module(${target}
    URI ${QM_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    QML_FILES ${QM_QML_FILES}
    ${extra})
  # The generated type registrations include each registered header by its bare name.
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The code qmlcachegen writes for the QML files shadows its own parameters.
  foreach(f IN LISTS QM_QML_FILES)
    get_filename_component(stem ${f} NAME_WE)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_${stem}_qml.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-shadow)
  endforeach()
endfunction()

# harlix_room_qml(<room target> <folder under src> URI <uri> [QML_FILES <names>...] [IMPORTS <uris>...])
#
# A room that is also a QML module: its QML files (named as they lie in the folder) are compiled
# into the room's library, its C++ types register themselves, and tests and programs get the
# static plugin (Q_IMPORT_QML_PLUGIN(<Uri_with_underscores>Plugin)) through harlix_logic.
function(harlix_room_qml target folder)
  cmake_parse_arguments(RQ "" "URI" "QML_FILES;IMPORTS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  if(NOT RQ_QML_FILES)
    # Without a list, every QML file of the folder, so that adding one touches no build file.
    file(GLOB RQ_QML_FILES CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.qml)
    list(SORT RQ_QML_FILES)
  endif()
  set(paths)
  foreach(f IN LISTS RQ_QML_FILES)
    list(APPEND paths ${dir}/${f})
    set_source_files_properties(${dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
  endforeach()
  string(REPLACE "." "/" uri_path "${RQ_URI}")
  set(extra)
  if(RQ_IMPORTS)
    list(APPEND extra IMPORTS ${RQ_IMPORTS})
  endif()
  qt_add_qml_module(${target}
    URI ${RQ_URI}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/${uri_path}
    ${extra}
    QML_FILES ${paths})
  # The generated type registrations include each registered header by its bare name.
  target_include_directories(${target} PRIVATE ${dir})
  # The code qmlcachegen writes for the QML files shadows its own parameters.
  foreach(f IN LISTS RQ_QML_FILES)
    get_filename_component(stem ${f} NAME_WE)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/${target}_${folder}/${stem}_qml.cpp
      TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -Wno-shadow)
  endforeach()
  target_link_libraries(harlix_logic INTERFACE ${target} ${target}plugin)
endfunction()

# harlix_screen_room(<room target> <folder under src> URI <uri> [LINKS <rooms below>...] [IMPORTS <uris>...])
#
# A room of C++ states and their screens: it becomes the QML module <uri> as soon as a QML file
# lies in its folder (re-run CMake after adding the first one).
function(harlix_screen_room target folder)
  cmake_parse_arguments(SR "" "URI" "LINKS;IMPORTS;EXCEPT" ${ARGN})
  harlix_room(${target} ${folder} LINKS ${SR_LINKS} EXCEPT ${SR_EXCEPT})
  file(GLOB qml_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.qml)
  if(qml_files)
    harlix_room_qml(${target} ${folder} URI ${SR_URI} IMPORTS ${SR_IMPORTS})
  else()
    target_link_libraries(harlix_logic INTERFACE ${target})
  endif()
endfunction()
