# The pixel loops of the frame conversions: a static library the driver
# support library, its tests and the benchmarks link. Hidden visibility, so
# linking it into the shared library exports nothing more.
add_library(zolpixelloops STATIC ${CMAKE_CURRENT_LIST_DIR}/PixelLoops.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/PixelLoopsFast.cpp)
target_link_libraries(zolpixelloops PUBLIC zol_options)
set_target_properties(zolpixelloops PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
# The forms of each instruction-set level in a file of their own, compiled
# for that level; the rest stays baseline x86-64 and chooses at run time.
target_sources(zolpixelloops PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx2.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx512.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx2.cpp PROPERTIES
                            COMPILE_OPTIONS -mavx2)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx512.cpp PROPERTIES
                            COMPILE_OPTIONS
                            "-mavx512f;-mavx512bw;-mavx512vl;-mavx512vbmi")
