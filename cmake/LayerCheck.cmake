# The headless layers link neither Qt Gui, Qt Widgets nor the components library:
# their boxes go through the operator seam, their windows live in ui/, and a
# tool built on them (the import benchmarks, jobinfo) starts without the GUI stack. This check
# walks each listed library's link dependencies transitively at configure time
# and stops the configuration when one of them reaches a forbidden library
# (the import tools, korvant-jobinfo here and bench_import_file in bench/, too).
#
# KORVANT_HEADLESS_LIBRARIES: the libraries checked.
# KORVANT_HEADLESS_PENDING: headless libraries not checked yet, because they
# still hold widget code on its way out; move a name from here to the list
# above once its layer is clean.
set(KORVANT_HEADLESS_LIBRARIES korvant_core korvant_files korvant_engine korvant_link korvant_job
    korvant_sequences)
# Tools on the headless layers that start without the GUI stack.
set(KORVANT_HEADLESS_TOOLS korvant_jobinfo korvant-jobinfo)
set(KORVANT_HEADLESS_PENDING)
set(KORVANT_WIDGET_LIBRARIES Qt6::Gui Qt::Gui Qt6::Widgets Qt::Widgets Qt6::OpenGLWidgets
    Qt::OpenGLWidgets korvant_components)

# Sets <out> to the chain "a -> b -> Qt6::Widgets" by which `target` reaches a
# widget library, or to "" when it reaches none.
function(korvant_widget_path target out)
    set(queue ${target})
    set(seen ${target})
    set(path_${target} ${target})
    while(queue)
        list(POP_FRONT queue current)
        set(deps)
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND deps ${direct})
            endif()
        endif()
        get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND deps ${iface})
        endif()
        foreach(dep IN LISTS deps)
            # $<LINK_ONLY:x> still links x.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
            if(dep IN_LIST KORVANT_WIDGET_LIBRARIES)
                set(${out} "${path_${current}} -> ${dep}" PARENT_SCOPE)
                return()
            endif()
            if(dep MATCHES "^\\$<" OR NOT TARGET ${dep} OR dep IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${dep})
            list(APPEND queue ${dep})
            set(path_${dep} "${path_${current}} -> ${dep}")
        endforeach()
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

function(korvant_check_headless_layers)
    foreach(library IN LISTS KORVANT_HEADLESS_LIBRARIES KORVANT_HEADLESS_TOOLS)
        if(NOT TARGET ${library})
            continue()
        endif()
        korvant_widget_path(${library} path)
        if(path)
            message(FATAL_ERROR "Headless library ${library} links a widget library: ${path}. "
                                "Show windows through the operator seam (core/OperatorSeam.h) "
                                "and keep them in ui/.")
        endif()
    endforeach()
    foreach(library IN LISTS KORVANT_HEADLESS_PENDING)
        if(TARGET ${library})
            korvant_widget_path(${library} path)
            if(path)
                message(STATUS "Headless library not checked yet: ${path}")
            else()
                message(STATUS "${library} links no widget library: move it to KORVANT_HEADLESS_LIBRARIES")
            endif()
        endif()
    endforeach()
endfunction()

# The libraries the symbol and include check (scripts/check-layers) holds to
# their declared dependencies: the headless layers and the components below ui/.
set(KORVANT_LAYERED_LIBRARIES ${KORVANT_HEADLESS_LIBRARIES} korvant_components)

# Sets <out_libs> to the project libraries `target` links, transitively, and
# <out_files> to the files of the prebuilt libraries it links (Qt, OpenGL, SDL, ...).
function(korvant_link_closure target out_libs out_files)
    set(queue ${target})
    set(seen ${target})
    set(libs)
    set(files)
    while(queue)
        list(POP_FRONT queue current)
        set(deps)
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND deps ${direct})
            endif()
        endif()
        get_target_property(iface ${current} INTERFACE_LINK_LIBRARIES)
        if(iface)
            list(APPEND deps ${iface})
        endif()
        foreach(dep IN LISTS deps)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
            if(IS_ABSOLUTE "${dep}" AND EXISTS "${dep}")
                list(APPEND files "${dep}")
                continue()
            endif()
            if(dep MATCHES "^\\$<" OR NOT TARGET ${dep} OR dep IN_LIST seen)
                continue()
            endif()
            list(APPEND seen ${dep})
            list(APPEND queue ${dep})
            get_target_property(imported ${dep} IMPORTED)
            get_target_property(dep_type ${dep} TYPE)
            if(imported)
                if(dep_type MATCHES "^(SHARED|STATIC|UNKNOWN|MODULE)_LIBRARY$")
                    list(APPEND files "$<TARGET_FILE:${dep}>")
                endif()
            elseif(dep_type STREQUAL "STATIC_LIBRARY")
                list(APPEND libs ${dep})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_DUPLICATES files)
    set(${out_libs} ${libs} PARENT_SCOPE)
    set(${out_files} ${files} PARENT_SCOPE)
endfunction()

# korvant_write_layer_map(<file> LIBRARIES <libs> CHECKED <libs> [PROGRAMS <json>])
# Writes what scripts/check-layers needs to know of each library as JSON: its
# archive, folder, sources, include path, the project libraries it may use and
# the prebuilt libraries it links. CHECKED names the libraries the check holds to that;
# PROGRAMS, the object folders of the executables and shared libraries, whose
# own variables scripts/check-globals lists too.
function(korvant_write_layer_map file)
    cmake_parse_arguments(LM "" "PROGRAMS" "LIBRARIES;CHECKED" ${ARGN})
    set(entries)
    foreach(library IN LISTS LM_LIBRARIES)
        korvant_link_closure(${library} libs files)
        get_target_property(dir ${library} KORVANT_DIR)
        if(NOT dir)
            get_target_property(dir ${library} SOURCE_DIR)
        endif()
        get_target_property(sources ${library} SOURCES)
        set(abs_sources)
        foreach(s IN LISTS sources)
            if(NOT s MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${s}")
                set(s "${dir}/${s}")
            endif()
            list(APPEND abs_sources "\"${s}\"")
        endforeach()
        list(TRANSFORM libs REPLACE "(.+)" "\"\\1\"")
        list(TRANSFORM files REPLACE "(.+)" "\"\\1\"")
        list(JOIN libs ", " libs)
        list(JOIN files ", " files)
        list(JOIN abs_sources ",\n        " abs_sources)
        list(APPEND entries "    \"${library}\": {\n      \"archive\": \"$<TARGET_FILE:${library}>\",\n      \"dir\": \"${dir}\",\n      \"uses\": [${libs}],\n      \"links\": [${files}],\n      \"include_dirs\": [\"$<JOIN:$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>,\"$<COMMA>\">\"],\n      \"sources\": [\n        ${abs_sources}]\n    }")
    endforeach()
    list(JOIN entries ",\n" entries)
    set(checked ${LM_CHECKED})
    list(TRANSFORM checked REPLACE "(.+)" "\"\\1\"")
    list(JOIN checked ", " checked)
    file(GENERATE OUTPUT ${file} CONTENT
        "{\n  \"source_root\": \"${CMAKE_SOURCE_DIR}\",\n  \"build_root\": \"${CMAKE_BINARY_DIR}\",\n  \"checked\": [${checked}],\n  \"programs\": {\n${LM_PROGRAMS}\n  },\n  \"libraries\": {\n${entries}\n  }\n}\n")
endfunction()

# The map of every library of the program's folders, for scripts/check-layers
# and scripts/check-globals.
function(korvant_write_project_layer_map)
    set(libraries)
    set(programs)
    foreach(folder IN LISTS KORVANT_FOLDERS)
        if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt)
            get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
            foreach(t IN LISTS targets)
                get_target_property(type ${t} TYPE)
                if(type STREQUAL "STATIC_LIBRARY")
                    list(APPEND libraries ${t})
                elseif(type MATCHES "^(EXECUTABLE|OBJECT_LIBRARY|SHARED_LIBRARY)$")
                    get_target_property(bin ${t} BINARY_DIR)
                    list(APPEND programs "    \"${t}\": \"${bin}/CMakeFiles/${t}.dir\"")
                endif()
            endforeach()
        endif()
    endforeach()
    list(JOIN programs ",\n" programs)
    korvant_write_layer_map(${CMAKE_BINARY_DIR}/layers.json LIBRARIES ${libraries}
                            CHECKED ${KORVANT_LAYERED_LIBRARIES} PROGRAMS "${programs}")
endfunction()
