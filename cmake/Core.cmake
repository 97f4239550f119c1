# The amplifier core (PluginCore): builds on the shell, the parameters, the DSP units and the cabinet.
add_library(cobalt_core STATIC
  ${CMAKE_SOURCE_DIR}/dsp/AmpSide.cpp
  ${CMAKE_SOURCE_DIR}/dsp/PluginCore.cpp
  ${CMAKE_SOURCE_DIR}/dsp/PluginCoreCooking.cpp)
target_include_directories(cobalt_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cobalt_core PUBLIC cobalt_shell cobalt_parameters cobalt_dspunits cobalt_cabinet)
cobalt_warnings(cobalt_core)
