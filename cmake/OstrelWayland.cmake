# ostrel_wayland_protocols(<target> <protocol>...)
#
# Generates the client side of KDE's Wayland protocols (by file name without ".xml", from
# plasma-wayland-protocols) into the target's build folder and builds it into the target.
find_package(PlasmaWaylandProtocols REQUIRED)
find_program(OSTREL_WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)

function(ostrel_wayland_protocols target)
  set(generated "")
  foreach(protocol ${ARGN})
    set(xml "${PLASMA_WAYLAND_PROTOCOLS_DIR}/${protocol}.xml")
    set(header "${CMAKE_CURRENT_BINARY_DIR}/${protocol}-client-protocol.h")
    set(code "${CMAKE_CURRENT_BINARY_DIR}/${protocol}-protocol.c")
    add_custom_command(OUTPUT "${header}"
      COMMAND ${OSTREL_WAYLAND_SCANNER} client-header "${xml}" "${header}" DEPENDS "${xml}")
    add_custom_command(OUTPUT "${code}"
      COMMAND ${OSTREL_WAYLAND_SCANNER} private-code "${xml}" "${code}" DEPENDS "${xml}")
    list(APPEND generated "${header}" "${code}")
  endforeach()
  target_sources(${target} PRIVATE ${generated})
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(${target} PRIVATE PkgConfig::WAYLAND_CLIENT)
endfunction()
