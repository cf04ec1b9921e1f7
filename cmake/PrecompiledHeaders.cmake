# Precompiled headers: the Qt and standard headers that nearly every batch includes are parsed
# once per kind of compile instead of once per batch (after the unity batches, header parsing
# was still a fifth to a quarter of a batch's time).
#
# Two kinds share one header each: the Qt libraries and programs (the build's own options), and
# the Qt test programs (tests/CMakeLists.txt, at the tests' options). A target may only use a
# header made with the same options: the targets here are those compiled as position-independent
# code with the Qt headers, found when every target exists (qv_pch_share_qt()).
#
# GCC refuses a header made with other options with a warning (-Winvalid-pch, an error under
# QV_WERROR) rather than compiling differently.

set(QV_PCH_QT_HEADERS
  <QApplication> <QWidget> <QString> <QStringList> <QByteArray> <QObject> <QTimer> <QImage>
  <QPainter> <QPixmap> <QColor> <QFont> <QEvent> <QMouseEvent> <QKeyEvent> <QLabel>
  <QPushButton> <QDialog> <QMenu> <QThread> <QFile> <QDir>)
set(QV_PCH_STD_HEADERS
  <vector> <string> <thread> <chrono> <filesystem> <fstream> <atomic> <memory> <mutex>
  <functional> <algorithm> <map> <set> <optional> <cstring>)

add_compile_options(-Winvalid-pch)

# The target whose header the Qt libraries and programs share.
function(qv_pch_make_qt_target)
  set(anchor ${CMAKE_BINARY_DIR}/qv_pch_qt.cpp)
  if(NOT EXISTS ${anchor})
    file(WRITE ${anchor} "// Compiles the shared precompiled header of the Qt libraries.\n")
  endif()
  add_library(QvPchQt STATIC ${anchor})
  set_target_properties(QvPchQt PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(QvPchQt PRIVATE Qt6::Widgets)
  target_precompile_headers(QvPchQt PRIVATE ${QV_PCH_QT_HEADERS} ${QV_PCH_STD_HEADERS})
endfunction()

# Every Qt library, program and benchmark of these folders uses the shared header.
function(qv_pch_share_qt)
  if(NOT TARGET QvPchQt)
    return()
  endif()
  set(targets)
  foreach(dir client player bench)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      qv_unity_collect_targets(${PROJECT_SOURCE_DIR}/${dir} found)
      list(APPEND targets ${found})
    endif()
  endforeach()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # Only what compiles with the Qt headers (and therefore Qt's position-independent code).
    get_target_property(libs ${t} LINK_LIBRARIES)
    set(qt FALSE)
    foreach(l ${libs})
      if(l MATCHES "^Qt6::" OR (TARGET ${l} AND l MATCHES "^Qv" AND NOT l STREQUAL "QvBase"
                                AND NOT l STREQUAL "QvProtocol"))
        set(qt TRUE)
      endif()
    endforeach()
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    if(qt AND NOT visibility STREQUAL "hidden")
      target_precompile_headers(${t} REUSE_FROM QvPchQt)
    endif()
  endforeach()
endfunction()
