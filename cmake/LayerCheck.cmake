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
    korvant_sequences korvant_jobinfo korvant-jobinfo)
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
    foreach(library IN LISTS KORVANT_HEADLESS_LIBRARIES)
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
