# The pixel loops of the frame conversions: a static library the driver
# support library, its tests and the benchmarks link. Hidden visibility, so
# linking it into the shared library exports nothing more.
add_library(zolpixelloops STATIC ${CMAKE_CURRENT_LIST_DIR}/PixelLoops.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/PixelLoopsFast.cpp)
target_link_libraries(zolpixelloops PUBLIC zol_options)
set_target_properties(zolpixelloops PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
target_sources(zolpixelloops PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx2.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PixelLoopsAvx2.cpp PROPERTIES
                            COMPILE_OPTIONS -mavx2)
