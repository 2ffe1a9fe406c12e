# The kernel library's real FFT (each copy) beside the foundation's generic FFT
# and FFTW3 single precision; FFTW is a reference for this benchmark only.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TRV_FFTW3F_KERNELS REQUIRED IMPORTED_TARGET fftw3f)
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/KernelsFftBench.cpp")
target_include_directories(trv_bench PRIVATE "${PROJECT_SOURCE_DIR}/foundation/src")
target_link_libraries(trv_bench PRIVATE trv_kernels trv_foundation PkgConfig::TRV_FFTW3F_KERNELS)
