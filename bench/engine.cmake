# The efficient mode side by side with Rubber Band (R2 "faster" and R3
# "finer", real-time mode). Rubber Band is a reference for this benchmark
# only; no library of the project links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRV_RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_engine trv_foundation PkgConfig::TRV_RUBBERBAND)
