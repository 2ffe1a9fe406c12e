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
