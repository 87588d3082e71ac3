# The design room is also the Harlix.Design QML module: its C++ types register themselves and
# the shared components below are compiled into it. Tests and programs import the module's
# static plugin (Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)) through harlix_logic.
set(design_dir ${PROJECT_SOURCE_DIR}/src/design)
set(design_qml_files
  AccentPicker.qml AccentSwatch.qml BrandLockup.qml
  GlassBlur.qml GlassButton.qml GlassCard.qml PageBackdrop.qml TolmarPage.qml TolmarSheet.qml TolmarSheetCard.qml
  TolmarSheetHandle.qml TolmarStackView.qml ToastView.qml)
set(design_qml_paths)
foreach(f IN LISTS design_qml_files)
  list(APPEND design_qml_paths ${design_dir}/${f})
endforeach()
foreach(f IN LISTS design_qml_files)
  set_source_files_properties(${design_dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()

# Debian's Qt5Compat.GraphicalEffects ships its private helpers without their type information,
# so qmllint warns at every import of the effects. The linter finds this copy of the module first
# (it has no plugin, so nothing loads it at run time), with an empty description of the helpers.
set(effects_dir ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_QML}/Qt5Compat/GraphicalEffects)
if(EXISTS ${effects_dir}/qmldir AND NOT EXISTS ${effects_dir}/private/plugins.qmltypes)
  set(effects_copy ${CMAKE_BINARY_DIR}/qml/Qt5Compat/GraphicalEffects)
  file(COPY ${effects_dir}/ DESTINATION ${effects_copy} PATTERN "*.so" EXCLUDE)
  file(WRITE ${effects_copy}/private/plugins.qmltypes "import QtQuick.tooling 1.2\nModule {}\n")
endif()

set_source_files_properties(${design_dir}/assets/brand/tolmar_logo.png
  PROPERTIES QT_RESOURCE_ALIAS assets/brand/tolmar_logo.png)
qt_add_qml_module(harlix_design
  URI Harlix.Design
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Harlix/Design
  IMPORT_PATH ${CMAKE_BINARY_DIR}/qml
  # Controls only as a dependency: re-exported to every importer, it and its style would load
  # for the app's root too, which shows none of them.
  IMPORTS QtQuick
  DEPENDENCIES QtQuick.Controls
  QML_FILES ${design_qml_paths}
  RESOURCES ${design_dir}/assets/brand/tolmar_logo.png)
# The generated type registrations include each registered header by its bare name.
target_include_directories(harlix_design PRIVATE ${design_dir} ${design_dir}/glyphs)
# The code qmlcachegen writes for the components shadows its own parameters.
foreach(f IN LISTS design_qml_files)
  get_filename_component(stem ${f} NAME_WE)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/harlix_design_design/${stem}_qml.cpp
    TARGET_DIRECTORY harlix_design PROPERTIES COMPILE_OPTIONS -Wno-shadow)
endforeach()
target_link_libraries(harlix_design PUBLIC PkgConfig::GIO)  # the desktop's animation switch
target_link_libraries(harlix_logic INTERFACE harlix_designplugin)

include(${PROJECT_SOURCE_DIR}/cmake/HarlixFonts.cmake)
harlix_add_fonts(harlix_design)
