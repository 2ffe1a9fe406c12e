# The kernel library's real FFT at the large orders, each copy beside FFTW3
# single precision (a reference for this benchmark only).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRV_FFTW3F_LARGE REQUIRED IMPORTED_TARGET fftw3f)
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/KernelsLargeFftBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_kernels PkgConfig::TRV_FFTW3F_LARGE)
