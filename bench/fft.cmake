# The generic FFT object side by side with FFTW3 single precision. FFTW is a
# reference for this benchmark only; no library of the project links it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRV_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/FftBench.cpp")
# The generic factory is private to the foundation; the benchmark names it so
# that it measures the generic class whatever level the table would pick.
target_include_directories(trv_bench PRIVATE "${PROJECT_SOURCE_DIR}/foundation/src")
target_link_libraries(trv_bench PRIVATE trv_foundation PkgConfig::TRV_FFTW3F)
