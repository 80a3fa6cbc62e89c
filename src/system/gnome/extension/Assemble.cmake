# Puts one build of the GNOME Shell extension together (cmake -P, from CMakeLists.txt here):
#   BUILD   legacy (GNOME 43 and 44: imports) or modules (GNOME 45 and later: ES modules)
#   SOURCE  this folder;  OUTPUT  the folder to fill (the extension's own, named by its uuid)
foreach(variable BUILD SOURCE OUTPUT UUID SCHEMA VERSION HOT_KEYS COMPILE_SCHEMAS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "Assemble.cmake needs -D${variable}=")
  endif()
endforeach()
if(BUILD STREQUAL "legacy")
  set(OSTREL_SHELL_VERSIONS "\"43\", \"44\"")
elseif(BUILD STREQUAL "modules")
  set(OSTREL_SHELL_VERSIONS "\"45\", \"46\", \"47\", \"48\", \"49\", \"50\"")
else()
  message(FATAL_ERROR "unknown build ${BUILD}")
endif()

file(REMOVE_RECURSE "${OUTPUT}")
file(MAKE_DIRECTORY "${OUTPUT}/schemas")
file(READ "${SOURCE}/${BUILD}-head.js" head)
file(READ "${SOURCE}/bridge.js" body)
file(READ "${SOURCE}/${BUILD}-tail.js" tail)
file(WRITE "${OUTPUT}/extension.js" "${head}${body}${tail}")

set(OSTREL_EXTENSION_UUID "${UUID}")
set(OSTREL_EXTENSION_SCHEMA "${SCHEMA}")
set(OSTREL_EXTENSION_VERSION "${VERSION}")
set(OSTREL_BUILD "${BUILD}")
configure_file("${SOURCE}/metadata.json.in" "${OUTPUT}/metadata.json" @ONLY)

set(OSTREL_HOT_KEY_KEYS "")
foreach(slot RANGE 1 ${HOT_KEYS})
  string(APPEND OSTREL_HOT_KEY_KEYS "    <key name=\"hotkey-${slot}\" type=\"as\">\n"
    "      <default>[]</default>\n"
    "      <summary>Shortcut ${slot} of Ostrel</summary>\n"
    "    </key>\n")
endforeach()
configure_file("${SOURCE}/schema.xml.in" "${OUTPUT}/schemas/${SCHEMA}.gschema.xml" @ONLY)
execute_process(COMMAND "${COMPILE_SCHEMAS}" --strict "${OUTPUT}/schemas"
  RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "glib-compile-schemas refused the extension's schema")
endif()
