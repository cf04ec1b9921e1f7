# Checks of the layering, included at the end of the top-level CMakeLists.txt once every
# target exists.
#
# Link check: every target is given the layer of the folder it is defined in, and what it
# links, directly or through other targets (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES,
# followed through every target of the project), must lie in a lower layer. Lowest first:
#   base < transport, hostid < platform < shell < protocol < config < net (and QvCore)
#        < features (whiteboard, media, video, recording, courseware, discussion, filedist, screen, bars,
#          panes, tools, quiz) < app
# and besides the order: the platform layer sits on base alone (no BmNet, no BmMiscEx), the
# whiteboard links no part of the client core, the player never the hub or the data object,
# the test server only BmNet and QvBase. A violation stops the configuration, naming the
# chain of links that leads to it. Tests, fuzz targets and benchmarks are not checked.
#
# The link graph is also written to <build>/layer-links.cmake, and the test layer_links runs
# this file on it in script mode (cmake -DQV_LAYER_GRAPH=<file> -P LayerChecks.cmake): the
# graph must pass, and the same graph with a planted link QvPlatform -> BmNet must fail.
#
# Include check: the test include_layers runs scripts/check-includes on the source tree.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Folder -> layer, the most specific folder first.
set(QV_LAYER_FOLDERS
  client/core/protocol=protocol client/core/config=config client/core/net=net
  client/core=net client/shell=shell client/whiteboard=whiteboard client/media=media client/video=video
  client/recording=recording client/courseware=courseware client/discussion=discussion
  client/filedist=filedist client/screen=screen client/bars=bars client/panes=panes client/tools=tools client/quiz=quiz client/app=app base=base transport=transport hostid=hostid
  platform=platform player=player testserver=testserver)
list(APPEND QV_LAYER_FOLDERS client/reelcast=reelcast)
set(QV_LAYER_RANK_base 0)
set(QV_LAYER_RANK_transport 1)
set(QV_LAYER_RANK_hostid 1)
set(QV_LAYER_RANK_platform 2)
set(QV_LAYER_RANK_shell 3)
set(QV_LAYER_RANK_protocol 4)
set(QV_LAYER_RANK_config 5)
set(QV_LAYER_RANK_net 6)
set(QV_LAYER_RANK_whiteboard 7)
set(QV_LAYER_RANK_media 7)
set(QV_LAYER_RANK_tools 7)
foreach(_qv_feature video recording courseware discussion filedist bars panes screen quiz)
  set(QV_LAYER_RANK_${_qv_feature} 7)
endforeach()
set(QV_LAYER_RANK_reelcast 7)
set(QV_LAYER_RANK_app 8)
# The features may link one another.
set(QV_LAYER_PEERS whiteboard media video recording courseware discussion filedist bars panes screen
    tools quiz)
list(APPEND QV_LAYER_PEERS reelcast)
# Lower layers a layer must not link all the same.
set(QV_LAYER_FORBIDDEN_platform transport hostid)
set(QV_LAYER_FORBIDDEN_whiteboard protocol config net)
# The programs outside the client's stack: all they may link, listed.
set(QV_LAYER_ONLY_player base transport platform shell protocol whiteboard media recording
    courseware screen)
set(QV_LAYER_ONLY_testserver base transport)
# The player's live receiver admits closed classes by this computer's host identifier.
list(APPEND QV_LAYER_ONLY_player hostid)

# qv_layer_link_problem(<from layer> <to layer> <out>): why the one may not link the other,
# or empty.
function(qv_layer_link_problem from to out)
  set(why "")
  if(from STREQUAL to OR to STREQUAL "")
  elseif(DEFINED QV_LAYER_ONLY_${from})
    if(NOT to IN_LIST QV_LAYER_ONLY_${from})
      list(JOIN QV_LAYER_ONLY_${from} ", " allowed)
      set(why "${from} may link only ${allowed}")
    endif()
  elseif(NOT DEFINED QV_LAYER_RANK_${to})
    set(why "${from} may not link the program ${to}")
  elseif(to IN_LIST QV_LAYER_FORBIDDEN_${from})
    set(why "${from} may not link ${to}")
  elseif(QV_LAYER_RANK_${to} GREATER QV_LAYER_RANK_${from})
    set(why "${from} is below ${to}")
  elseif(QV_LAYER_RANK_${to} EQUAL QV_LAYER_RANK_${from})
    if(NOT (from IN_LIST QV_LAYER_PEERS AND to IN_LIST QV_LAYER_PEERS))
      set(why "${from} and ${to} are separate libraries of the same layer")
    endif()
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

# qv_layer_check(<out>): every violation in the graph held by QV_LAYER_TARGETS,
# QV_LAYER_OF_<target> and QV_LINKS_<target> (direct links), one line each.
function(qv_layer_check out)
  set(problems)
  foreach(root IN LISTS QV_LAYER_TARGETS)
    set(from "${QV_LAYER_OF_${root}}")
    if(from STREQUAL "")
      continue()
    endif()
    set(seen ${root})
    set(queue ${root})
    set(chain_${root} "${root}")
    while(queue)
      list(POP_FRONT queue current)
      foreach(dep IN LISTS QV_LINKS_${current})
        if(dep IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${dep})
        set(chain_${dep} "${chain_${current}} -> ${dep}")
        qv_layer_link_problem("${from}" "${QV_LAYER_OF_${dep}}" why)
        if(why)
          # The first offending link of a chain is the one to name; what lies behind it
          # is not looked at.
          list(APPEND problems "${chain_${dep}}  (${why})")
        else()
          list(APPEND queue ${dep})
        endif()
      endforeach()
    endwhile()
    foreach(t IN LISTS seen)
      unset(chain_${t})
    endforeach()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

function(qv_layer_report problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "A lower layer links a higher one (see cmake/LayerChecks.cmake):\n"
                      "  ${text}\n")
endfunction()

# Script mode: the test re-runs the check on the written graph, then plants a violation.
if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT QV_LAYER_GRAPH OR NOT EXISTS "${QV_LAYER_GRAPH}")
    message(FATAL_ERROR "usage: cmake -DQV_LAYER_GRAPH=<layer-links.cmake> -P LayerChecks.cmake")
  endif()
  include("${QV_LAYER_GRAPH}")
  qv_layer_check(problems)
  if(problems)
    qv_layer_report("${problems}")
  endif()
  if(NOT "QvPlatform" IN_LIST QV_LAYER_TARGETS OR NOT "BmNet" IN_LIST QV_LAYER_TARGETS)
    message(FATAL_ERROR "The graph lacks QvPlatform or BmNet")
  endif()
  list(APPEND QV_LINKS_QvPlatform BmNet)
  qv_layer_check(problems)
  if(NOT problems MATCHES "QvPlatform -> BmNet")
    message(FATAL_ERROR "A planted link QvPlatform -> BmNet went unnoticed: ${problems}")
  endif()
  return()
endif()

# Configure mode: collect every target of the project with its folder's layer.
function(qv_layer_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qv_layer_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(qv_layer_of_dir dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(layer "")
  foreach(entry IN LISTS QV_LAYER_FOLDERS)
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 folder)
    list(GET pair 1 name)
    if(rel STREQUAL folder OR rel MATCHES "^${folder}/")
      set(layer ${name})
      break()
    endif()
  endforeach()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The targets an entry of a link list names. $<LINK_ONLY:X> is X; any other generator
# expression counts with every target it mentions (a conditional link across layers is
# wrong whichever way the condition goes). "::@(dir)" markers of links made from another
# folder are dropped; aliases stand for what they name.
function(qv_layer_link_targets entry out)
  set(found)
  if(entry MATCHES "^::@")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(entry MATCHES "\\$<")
    string(REGEX MATCHALL "([A-Za-z0-9_.+-]|::)+" names "${entry}")
  else()
    set(names "${entry}")
  endif()
  foreach(n IN LISTS names)
    if(TARGET "${n}")
      get_target_property(aliased "${n}" ALIASED_TARGET)
      if(aliased)
        set(n ${aliased})
      endif()
      get_target_property(imported "${n}" IMPORTED)
      if(NOT imported)
        list(APPEND found ${n})
      endif()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

qv_layer_collect_targets(${PROJECT_SOURCE_DIR} QV_LAYER_TARGETS)
set(_qv_graph "# Written by cmake/LayerChecks.cmake: each target's layer and direct links.\n")
string(APPEND _qv_graph "set(QV_LAYER_TARGETS \"${QV_LAYER_TARGETS}\")\n")
foreach(_qv_t IN LISTS QV_LAYER_TARGETS)
  get_target_property(_qv_dir ${_qv_t} SOURCE_DIR)
  qv_layer_of_dir(${_qv_dir} QV_LAYER_OF_${_qv_t})
  set(QV_LINKS_${_qv_t})
  foreach(_qv_prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(_qv_links ${_qv_t} ${_qv_prop})
    if(NOT _qv_links)
      continue()
    endif()
    foreach(_qv_entry IN LISTS _qv_links)
      qv_layer_link_targets("${_qv_entry}" _qv_found)
      list(APPEND QV_LINKS_${_qv_t} ${_qv_found})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES QV_LINKS_${_qv_t})
  list(REMOVE_ITEM QV_LINKS_${_qv_t} ${_qv_t})
  string(APPEND _qv_graph "set(QV_LAYER_OF_${_qv_t} \"${QV_LAYER_OF_${_qv_t}}\")\n"
                          "set(QV_LINKS_${_qv_t} \"${QV_LINKS_${_qv_t}}\")\n")
endforeach()

qv_layer_check(_qv_problems)
if(_qv_problems)
  qv_layer_report("${_qv_problems}")
endif()

set(_qv_graph_file ${CMAKE_BINARY_DIR}/layer-links.cmake)
file(WRITE ${_qv_graph_file}.new "${_qv_graph}")
file(COPY_FILE ${_qv_graph_file}.new ${_qv_graph_file} ONLY_IF_DIFFERENT)
file(REMOVE ${_qv_graph_file}.new)

if(QV_BUILD_TESTS)
  add_test(NAME layer_links
           COMMAND ${CMAKE_COMMAND} -DQV_LAYER_GRAPH=${_qv_graph_file}
                   -P ${CMAKE_CURRENT_LIST_FILE})
  add_test(NAME include_layers
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-includes ${PROJECT_SOURCE_DIR})
  # Every std::function seam of the product is filled by the product, not only by tests.
  add_test(NAME seams_filled
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-seams ${PROJECT_SOURCE_DIR})
  # No product source but the programs' test drivers reads a test variable.
  add_test(NAME test_entry_points
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-test-entry-points ${PROJECT_SOURCE_DIR})
  add_test(NAME test_entry_points_check
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-test-entry-points --self-test)
endif()
