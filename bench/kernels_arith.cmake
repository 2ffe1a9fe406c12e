# The kernel library's element-wise exponential, logarithm, division, square
# root and magnitude beside plain std:: loops over the same data.
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/KernelsArithBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_kernels)
