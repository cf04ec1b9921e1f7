# Unity builds: each target's sources are compiled in batches, one translation unit per batch,
# so that the Qt, GoogleTest and standard headers are parsed once per batch instead of once per
# file (parsing was most of the build's CPU time). Names at file scope must therefore be
# unique within a target, also those in anonymous namespaces.
#
# A source that includes the X11 headers stays a unit of its own: they define macros such as
# None, Bool and Status that break the Qt headers of any file after it in a batch.
# qv_unity_exclude_x11() is called once every target exists.

function(qv_unity_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    qv_unity_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(qv_unity_exclude_x11)
  qv_unity_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(unity ${t} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(s ${sources})
      if(NOT s MATCHES "\\.(cpp|cc|cxx)$" OR s MATCHES "^\\$<")
        continue()
      endif()
      if(IS_ABSOLUTE ${s})
        set(path ${s})
      else()
        set(path ${source_dir}/${s})
      endif()
      if(NOT EXISTS ${path})
        continue()
      endif()
      file(STRINGS ${path} x11 REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/" LIMIT_COUNT 1)
      if(x11)
        set_source_files_properties(${s} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
