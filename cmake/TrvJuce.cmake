# JUCE 7.0.5 import and the one static library `trv_juce` that compiles its
# modules once for the demo, its tests and any tool.
#
# JUCE comes from Debian's juce-modules-source packages: either installed
# system-wide (/usr) or unpacked without their desktop dependencies into
# .deps/juce by tools/install-deps.sh. JUCE's own sources are built without the
# project's warnings (and never with -Werror); its headers reach the project's
# sources as system headers so that they do not trip the warnings either.

include_guard(GLOBAL)

set(TRV_JUCE_VERSION 7.0.5)
set(TRV_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
    juce_gui_extra juce_audio_basics juce_audio_devices juce_audio_formats
    juce_audio_processors juce_audio_utils)

set(_trv_juce_cmake_rel "lib/x86_64-linux-gnu/cmake/JUCE-${TRV_JUCE_VERSION}")
set(_trv_juce_local "${PROJECT_SOURCE_DIR}/.deps/juce/usr")

if(EXISTS "${_trv_juce_local}/${_trv_juce_cmake_rel}/JUCEUtils.cmake")
    # Debian's JUCEConfig.cmake hard-codes /usr, so the unpacked copy is wired
    # up by hand: juceaide, the helper scripts, then the modules we use.
    set(_jcm "${_trv_juce_local}/${_trv_juce_cmake_rel}")
    if(NOT TARGET juce::juceaide)
        add_executable(juce::juceaide IMPORTED GLOBAL)
        set_target_properties(juce::juceaide PROPERTIES
            IMPORTED_LOCATION "${_trv_juce_local}/lib/x86_64-linux-gnu/juce/juceaide")
    endif()
    include("${_jcm}/JUCEModuleSupport.cmake")
    include("${_jcm}/JUCEUtils.cmake")
    foreach(_m IN LISTS TRV_JUCE_MODULES)
        juce_add_module("${_trv_juce_local}/share/juce/modules/${_m}" ALIAS_NAMESPACE juce)
    endforeach()
    message(STATUS "JUCE ${TRV_JUCE_VERSION}: unpacked copy in ${_trv_juce_local}")
elseif(EXISTS "/usr/${_trv_juce_cmake_rel}/JUCEConfig.cmake")
    # The version file wants an exact match.
    find_package(JUCE ${TRV_JUCE_VERSION} EXACT CONFIG REQUIRED)
    message(STATUS "JUCE ${TRV_JUCE_VERSION}: system package")
else()
    message(FATAL_ERROR "JUCE ${TRV_JUCE_VERSION} not found: run tools/install-deps.sh "
                        "(or install juce-modules-source), or configure with -DTRV_BUILD_APP=OFF.")
endif()

# Debian strips JUCE's bundled codecs and image libraries: link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRV_JUCE_CODECS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg)

add_library(trv_juce STATIC)
set(_trv_juce_module_targets)
foreach(_m IN LISTS TRV_JUCE_MODULES)
    list(APPEND _trv_juce_module_targets juce::${_m})
endforeach()
# Linking the module targets privately compiles their sources here, once.
target_link_libraries(trv_juce PRIVATE ${_trv_juce_module_targets})

# The configuration lives on the library that compiles the modules, so that it
# takes effect (a definition on the app alone would not reach JUCE's sources).
# The project is GPL-3.0-or-later, which allows the splash screen to be off.
set(TRV_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_PLUGINHOST_VST3=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_compile_definitions(trv_juce PUBLIC ${TRV_JUCE_CONFIG})
# JUCE_DEBUG follows NDEBUG, which the build type sets alike for JUCE and the
# project; the two must agree, since debug builds change JUCE's class layouts.
target_compile_options(trv_juce PRIVATE -ffp-contract=off -w)

# Re-export what the module targets give the compilation of trv_juce (module
# include paths and availability flags), so that code linking trv_juce sees
# JUCE exactly as trv_juce was built; the include paths are system paths.
set(_trv_juce_inc "$<TARGET_PROPERTY:trv_juce,INCLUDE_DIRECTORIES>")
set(_trv_juce_defs "$<TARGET_PROPERTY:trv_juce,COMPILE_DEFINITIONS>")
target_include_directories(trv_juce SYSTEM INTERFACE ${_trv_juce_inc})
target_compile_definitions(trv_juce INTERFACE ${_trv_juce_defs})

# ALSA, FreeType and the runtime libraries come with the module targets (as
# link-only dependencies of this static library); X11 and JACK are opened at
# run time, so only their headers are needed.
target_link_libraries(trv_juce PUBLIC PkgConfig::TRV_JUCE_CODECS)
