# trv_add_gtest(<name> LABELS <label...> SOURCES <src...> LIBS <lib...>)
# One GoogleTest executable, its tests discovered into CTest with the labels given.
find_package(GTest REQUIRED)
include(GoogleTest)

function(trv_add_gtest name)
    cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} trv_options GTest::gtest GTest::gtest_main GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()

# trv_add_older_processor_test(<name> <cpu model> <label> <command...>)
# A test that runs <command> under qemu's user-mode emulator as an older
# x86-64 processor (`qemu-x86_64 -cpu <model> <command...>`), so that an
# instruction above that processor stops it. Registered on x86-64 builds
# without the sanitizers (their runtimes do not run under the emulator); when
# qemu-x86_64 is missing the test fails, naming the package, instead of
# dropping out of the run. With <command> starting with the keyword SCRIPT,
# the next word is a bash script run natively with the emulator's path, the
# model and the remaining words as its arguments (for runs that compare with
# the native one).
find_program(TRV_QEMU_X86_64 qemu-x86_64)
# Whether the build optimises: unoptimised code runs many times slower under
# the emulator, which decides the label and time limit of some of these runs.
set(TRV_OPTIMISED_BUILD OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(TRV_OPTIMISED_BUILD ON)
endif()
set(TRV_OLDER_PROCESSOR_TESTS OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT TRV_SANITIZE AND NOT TRV_SANITIZE_THREAD)
    set(TRV_OLDER_PROCESSOR_TESTS ON)
    if(NOT TRV_QEMU_X86_64)
        message(WARNING "qemu-x86_64 not found: the OlderProcessor tests will fail until qemu-user is installed")
    endif()
endif()

function(trv_add_older_processor_test name cpu label)
    if(NOT TRV_OLDER_PROCESSOR_TESTS)
        return()
    endif()
    set(_args ${ARGN})
    if(NOT TRV_QEMU_X86_64)
        add_test(NAME ${name} COMMAND bash -c "echo 'qemu-x86_64 is missing: install qemu-user to run ${name}' >&2; exit 1")
    else()
        list(GET _args 0 _first)
        if(_first STREQUAL "SCRIPT")
            list(REMOVE_AT _args 0)
            list(GET _args 0 _script)
            list(REMOVE_AT _args 0)
            add_test(NAME ${name} COMMAND bash "${_script}" "${TRV_QEMU_X86_64}" "${cpu}" ${_args})
        else()
            add_test(NAME ${name} COMMAND "${TRV_QEMU_X86_64}" -cpu "${cpu}" ${_args})
        endif()
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${label}")
endfunction()
