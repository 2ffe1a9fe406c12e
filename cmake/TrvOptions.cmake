# Compiler options shared by every target of the project.
#
# Numerics: no fast-math and no FMA contraction anywhere; instruction-set flags
# are given per kernel copy (see trv_isa_object_library), never globally.

# Flags refused when given globally (written without their dash: each is
# matched as "-<flag>").
set(_trv_refused_flags "march=" "mavx" "msse4" "mfma" "ffast-math" "Ofast")
foreach(_flags CMAKE_CXX_FLAGS CMAKE_C_FLAGS)
    foreach(_refused ${_trv_refused_flags})
        string(FIND " ${${_flags}}" " -${_refused}" _at)
        if(NOT _at EQUAL -1)
            message(FATAL_ERROR "${_flags} holds '${${_flags}}': global -march, ISA or fast-math flags "
                                "break the processor dispatch and the numerics; leave them out.")
        endif()
    endforeach()
endforeach()

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

# Options for the project's own sources (never for JUCE's).
add_library(trv_options INTERFACE)
target_compile_options(trv_options INTERFACE -Wall -Wextra -ffp-contract=off -fno-fast-math)
if(TRV_WERROR)
    target_compile_options(trv_options INTERFACE -Werror)
endif()

if(TRV_SANITIZE_THREAD)
    # ThreadSanitizer (tools/run-tsan.sh); cannot be combined with TRV_SANITIZE.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TRV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# trv_isa_object_library(<name> ISA <avx|sse41|sse3|sse2> SOURCES ...)
# One object library per instruction-set copy of the kernels: the only place
# where instruction-set flags are written. sse2 is the x86-64 baseline, with
# SSE3 switched off explicitly so that a toolchain whose default target is
# newer still cannot place an SSE3 instruction there.
function(trv_isa_object_library name)
    cmake_parse_arguments(ARG "" "ISA" "SOURCES" ${ARGN})
    if(ARG_ISA STREQUAL "avx")
        set(_flag -mavx)
    elseif(ARG_ISA STREQUAL "sse41")
        set(_flag -msse4.1)
    elseif(ARG_ISA STREQUAL "sse3")
        set(_flag -msse3)
    elseif(ARG_ISA STREQUAL "sse2")
        set(_flag -msse2 -mno-sse3)
    else()
        message(FATAL_ERROR "trv_isa_object_library: unknown ISA '${ARG_ISA}'")
    endif()
    add_library(${name} OBJECT ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${_flag})
    target_link_libraries(${name} PRIVATE trv_options)
endfunction()
