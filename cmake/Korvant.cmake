# The files of a test program are compiled together in batches, so that the
# headers they share (GoogleTest, Qt, the standard library) are read once per
# batch rather than once per file. KORVANT_UNITY_BATCH=0 compiles one file at a time.
set(KORVANT_UNITY_BATCH 8 CACHE STRING "Files compiled together (0: one at a time)")
function(korvant_unity target)
    if(KORVANT_UNITY_BATCH GREATER 0)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVANT_UNITY_BATCH})
    endif()
endfunction()

# The headers most files share are compiled once per library or test program
# (cmake/pch/): the parse of Qt's and the standard library's headers is most of
# what a file of the windows costs to compile. KORVANT_PCH=OFF compiles as before.
option(KORVANT_PCH "Precompile the headers most files share" ON)
function(korvant_pch target header)
    if(KORVANT_PCH)
        target_precompile_headers(${target} PRIVATE
            "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_SOURCE_DIR}/cmake/pch/${header}>")
    endif()
endfunction()

# korvant_library(NAME <target> [DIR <dir>] [DEPS ...])
# Sources are every .cpp/.h below DIR (default: the current folder), not descending
# into folders that have a CMakeLists.txt of their own.
function(korvant_library)
    cmake_parse_arguments(KL "" "NAME;DIR" "DEPS;EXCLUDE" ${ARGN})
    if(NOT KL_DIR)
        set(KL_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB_RECURSE KL_SOURCES CONFIGURE_DEPENDS ${KL_DIR}/*.cpp ${KL_DIR}/*.h ${KL_DIR}/*.c)
    # A subfolder with a CMakeLists.txt is a library of its own.
    file(GLOB_RECURSE KL_OWN_LISTS ${KL_DIR}/*/CMakeLists.txt)
    foreach(own IN LISTS KL_OWN_LISTS)
        get_filename_component(own_dir ${own} DIRECTORY)
        list(FILTER KL_SOURCES EXCLUDE REGEX "^${own_dir}/")
    endforeach()
    foreach(ex IN LISTS KL_EXCLUDE)
        list(FILTER KL_SOURCES EXCLUDE REGEX "${ex}")
    endforeach()
    add_library(${KL_NAME} STATIC ${KL_SOURCES})
    # A header compiled once pays off from a handful of files on.
    set(KL_CPP ${KL_SOURCES})
    list(FILTER KL_CPP INCLUDE REGEX "\\.cpp$")
    list(LENGTH KL_CPP KL_CPP_COUNT)
    if(KL_CPP_COUNT GREATER_EQUAL 4)
        file(RELATIVE_PATH KL_REL ${CMAKE_SOURCE_DIR} ${KL_DIR})
        if(KL_REL MATCHES "^(core|engine|files|job)$")
            korvant_pch(${KL_NAME} Std.h)
        else()
            korvant_pch(${KL_NAME} Qt.h)
        endif()
    endif()
    target_include_directories(${KL_NAME} PUBLIC ${KL_DIR} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${KL_NAME} PUBLIC ${KL_DEPS})
    # The folder the library owns, for the layer map (cmake/LayerCheck.cmake).
    set_target_properties(${KL_NAME} PROPERTIES KORVANT_DIR ${KL_DIR})
endfunction()

# Test programs are compiled lighter than the program they test: their own code
# needs neither full optimisation nor debug information (KORVANT_TEST_CXX_FLAGS).
set(KORVANT_TEST_CXX_FLAGS "-O1;-g0" CACHE STRING "Compile options of the test programs' own files")
function(korvant_test_compile_options target)
    target_compile_options(${target} PRIVATE ${KORVANT_TEST_CXX_FLAGS})
    # A fixture of one file, in an anonymous namespace, read in a batch with others.
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
    korvant_unity(${target})
    # Three batches or more: the shared headers are read once instead of per batch.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER_EQUAL 17)
        korvant_pch(${target} Tests.h)
    endif()
endfunction()

# korvant_test(NAME <target> DIR <dir> DEPS ... [LABELS ...] [ENV ...] [TIMEOUT <s>])
# One test binary per folder of tests/, its tests discovered for CTest; each
# test may take TIMEOUT seconds (default 300).
function(korvant_test)
    cmake_parse_arguments(KT "NO_MAIN" "NAME;DIR;TIMEOUT" "DEPS;LABELS;ENV" ${ARGN})
    if(NOT KT_TIMEOUT)
        set(KT_TIMEOUT 300)
    endif()
    if(NOT KT_DIR)
        set(KT_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB KT_SOURCES CONFIGURE_DEPENDS ${KT_DIR}/*.cpp ${KT_DIR}/*.h)
    add_executable(${KT_NAME} ${KT_SOURCES})
    korvant_test_compile_options(${KT_NAME})
    target_link_libraries(${KT_NAME} PRIVATE ${KT_DEPS} korvant_testsupport GTest::gtest GTest::gmock)
    if(NOT KT_NO_MAIN)
        target_link_libraries(${KT_NAME} PRIVATE korvant_testmain)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen;KORVANT_BUILD_DIR=${CMAKE_BINARY_DIR};KORVANT_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORVANT_SAMPLES=${CMAKE_SOURCE_DIR}/../shared/samples")
    list(APPEND env ${KT_ENV})
    gtest_discover_tests(${KT_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${env}" LABELS "${KT_LABELS}" TIMEOUT ${KT_TIMEOUT})
endfunction()

# korvant_gl_test(NAME <target> DIR <dir> DEPS ...)
# Tests that need a real OpenGL context: one CTest entry that runs the whole
# binary under xvfb-run (Mesa's software renderer), in an order that changes
# from run to run (the seed is printed), so that state one test leaves behind
# for the next shows. Without xvfb-run the entry is reported as skipped rather
# than failed.
function(korvant_gl_test)
    cmake_parse_arguments(KG "" "NAME;DIR" "DEPS" ${ARGN})
    if(NOT KG_DIR)
        set(KG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB KG_SOURCES CONFIGURE_DEPENDS ${KG_DIR}/*.cpp ${KG_DIR}/*.h)
    add_executable(${KG_NAME} ${KG_SOURCES})
    korvant_test_compile_options(${KG_NAME})
    target_link_libraries(${KG_NAME} PRIVATE ${KG_DEPS} korvant_testsupport korvant_testmain
                          GTest::gtest GTest::gmock)
    find_program(KORVANT_XVFB_RUN xvfb-run)
    set(env "QT_QPA_PLATFORM=xcb;KORVANT_BUILD_DIR=${CMAKE_BINARY_DIR};KORVANT_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORVANT_SAMPLES=${CMAKE_SOURCE_DIR}/../shared/samples")
    if(KORVANT_XVFB_RUN)
        add_test(NAME ${KG_NAME}
                 COMMAND ${KORVANT_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${KG_NAME}>
                         --gtest_shuffle --gtest_random_seed=0)
    else()
        add_test(NAME ${KG_NAME} COMMAND ${CMAKE_COMMAND} -E echo "xvfb-run missing: OpenGL tests skipped")
        set_tests_properties(${KG_NAME} PROPERTIES DISABLED TRUE)
    endif()
    set_tests_properties(${KG_NAME} PROPERTIES ENVIRONMENT "${env}" LABELS "gl" TIMEOUT 600)
endfunction()
