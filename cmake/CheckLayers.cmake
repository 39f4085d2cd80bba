# The layering test (cmake -P): fails when a file of src/ or tests/
#  - includes a header of a higher layer of src/,
#  - uses Qt Widgets (a Qt Widgets header, or a header of a folder that may
#    use them) outside the folders that may,
#  - belongs to Tessellon and includes anything else of src/,
#  - belongs to the program's document (src/app/document) and includes
#    anything of the program's top but the document itself,
#  - is a part of the program's top (a file of src/app/pages, view, dialogs
#    or commands that is not the window's own) and includes a folder above
#    its own in that order, or the window,
#  - is one of the adapters the lower layers reach the window through
#    (src/app/VantorelMainFormHosts) and includes the window,
#  - is a page (src/app/pages) and includes anything of the commands but
#    the command table its rows are made in, or
#    another page's header and names nothing that header declares,
# when the files of src/app include each other in a circle (a header and its
# source counting as one),
# and when a layer's library does not link exactly the layers whose headers
# its files include.
#
#   cmake -DVANTOREL_SOURCE_DIR=<checkout> -DLAYER_RULES=<build>/layer-rules.cmake -P CheckLayers.cmake
#
# LAYER_RULES, written by the configure step, sets VANTOREL_LAYERS (low to
# high), LAYER_DEPS_<library> (the layers each library links, the
# platform/widgets library being "platform_widgets") and QT_WIDGETS_DIR,
# QT_GUI_DIR, QT_CORE_DIR (Qt's header folders).

cmake_minimum_required(VERSION 3.25)

if(NOT VANTOREL_SOURCE_DIR OR NOT LAYER_RULES)
  message(FATAL_ERROR "usage: cmake -DVANTOREL_SOURCE_DIR=... -DLAYER_RULES=... -P CheckLayers.cmake")
endif()
include("${LAYER_RULES}")

# Folders of src/ whose files may use Qt Widgets.
set(WIDGETS_FOLDERS platform/widgets controls windows app)
list(JOIN WIDGETS_FOLDERS ", " WIDGETS_FOLDERS_TEXT)
# Includes of a higher layer that stay on purpose, as "<includer folder>|<header>".
# The LUT tests register the file layer's image loader, which the LUT image
# readers reach through a hook.
set(ALLOWED_UPWARD "tests/lut|io/Images_FreeImage.h")

# The folders of the program's top, low to high; the window's files at
# src/app stand above them all. A part includes only its own folder, lower
# ones and the command table every part registers its rows in. The window's
# own files in those folders (the routines over the whole window listed
# here) stand with the window.
set(APP_FOLDERS document pages view dialogs commands)
set(APP_SHARED_HEADERS app/commands/CommandTable.h)
set(APP_WINDOW_FILES)
# Sets <prefix>_<name> to each name's place in the list (0 for the first)
# and <prefix>_END to the place after the last.
macro(number_in_order prefix)
  set(_rank 0)
  foreach(_name ${ARGN})
    set(${prefix}_${_name} ${_rank})
    math(EXPR _rank "${_rank} + 1")
  endforeach()
  set(${prefix}_END ${_rank})
endmacro()

number_in_order(APP_RANK ${APP_FOLDERS})
set(APP_RANK_TOP ${APP_RANK_END})

# Sets <prefix> to the rank of a path of src/app ("app/..." for a header)
# among the top's folders; empty outside src/app.
function(app_rank path prefix)
  set(_r "")
  if(path MATCHES "^(src/)?app/([^/]+)/[^/]+$")
    # The match is read before the next condition expands it.
    set(_folder "${CMAKE_MATCH_2}")
    if(DEFINED APP_RANK_${_folder})
      set(_r ${APP_RANK_${_folder}})
    endif()
  elseif(path MATCHES "^(src/)?app/[^/]+$")
    set(_r ${APP_RANK_TOP})
  endif()
  set(${prefix} "${_r}" PARENT_SCOPE)
endfunction()

number_in_order(RANK ${VANTOREL_LAYERS})
set(RANK_platform_widgets ${RANK_platform})

# Qt Widgets' headers: every name in its folder but the compatibility headers
# that QtGui or QtCore hold too.
set(QT_WIDGETS_HEADERS QWidget QtWidgets QDialog QMessageBox QApplication)
if(IS_DIRECTORY "${QT_WIDGETS_DIR}")
  file(GLOB QT_WIDGETS_HEADERS RELATIVE "${QT_WIDGETS_DIR}" "${QT_WIDGETS_DIR}/*")
  foreach(_dir IN ITEMS "${QT_GUI_DIR}" "${QT_CORE_DIR}")
    if(IS_DIRECTORY "${_dir}")
      file(GLOB _names RELATIVE "${_dir}" "${_dir}/*")
      list(REMOVE_ITEM QT_WIDGETS_HEADERS ${_names})
    endif()
  endforeach()
endif()

# Sets <prefix>_KEY (library: a layer, platform_widgets, chartfinder, or empty),
# <prefix>_RANKED (the key takes part in the layer order) and <prefix>_WIDGETS
# (the file may use Qt Widgets) for a path relative to the checkout.
function(classify path prefix)
  set(_key "")
  set(_widgets OFF)
  if(path MATCHES "^(src|tests)/([^/]+)/(.*)$")
    set(_first "${CMAKE_MATCH_2}")
    set(_rest "${CMAKE_MATCH_3}")
    if(_first STREQUAL "platform" AND _rest MATCHES "^widgets/")
      set(_key platform_widgets)
    elseif(_first IN_LIST VANTOREL_LAYERS OR _first STREQUAL "chartfinder")
      set(_key "${_first}")
    endif()
    foreach(_folder IN LISTS WIDGETS_FOLDERS)
      if("${_first}/${_rest}" MATCHES "^${_folder}/")
        set(_widgets ON)
      endif()
    endforeach()
    # The document is made and run without a window.
    if("${_first}/${_rest}" MATCHES "^app/document/")
      set(_widgets OFF)
    endif()
  endif()
  set(_ranked OFF)
  if(DEFINED RANK_${_key})
    set(_ranked ON)
  endif()
  set(${prefix}_KEY "${_key}" PARENT_SCOPE)
  set(${prefix}_RANKED ${_ranked} PARENT_SCOPE)
  set(${prefix}_WIDGETS ${_widgets} PARENT_SCOPE)
endfunction()

# The names a header of src/app declares (classes, structs, enums, aliases,
# and the routines and constants it declares at the start of a line), into
# <prefix>.
function(declared_names header prefix)
  file(READ "${VANTOREL_SOURCE_DIR}/src/${header}" _text)
  string(REGEX MATCHALL "(class|struct|enum|enum class)[ \t]+[A-Za-z_][A-Za-z_0-9]*[^;{]*\\{" _decls "${_text}")
  string(REGEX MATCHALL "using[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*=" _aliases "${_text}")
  set(_names "")
  foreach(_d IN LISTS _decls _aliases)
    if(_d MATCHES "^(class|struct|enum class|enum|using)[ \t]+([A-Za-z_][A-Za-z_0-9]*)")
      list(APPEND _names "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  file(STRINGS "${VANTOREL_SOURCE_DIR}/src/${header}" _lines REGEX "^[A-Za-z_][^;/]*[ *&][A-Za-z_][A-Za-z_0-9]*[ \t]*[(=]")
  foreach(_l IN LISTS _lines)
    if(_l MATCHES "^(class|struct|enum|using|namespace|return|#)")
      continue()
    endif()
    if(_l MATCHES "[ *&]([A-Za-z_][A-Za-z_0-9]*)[ \t]*[(=]")
      list(APPEND _names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _names)
  set(${prefix} "${_names}" PARENT_SCOPE)
endfunction()

# A file of src/app and the header it includes, as one "unit" of the
# include graph ("app/pages/TransformPage" for both halves).
function(app_unit path prefix)
  string(REGEX REPLACE "^src/" "" _u "${path}")
  string(REGEX REPLACE "\\.(h|hpp|cpp)$" "" _u "${_u}")
  set(${prefix} "${_u}" PARENT_SCOPE)
endfunction()

set(ERRORS "")
set(KEYS_WITH_SOURCES "")
set(APP_UNITS "")
file(GLOB_RECURSE FILES RELATIVE "${VANTOREL_SOURCE_DIR}"
  "${VANTOREL_SOURCE_DIR}/src/*.h" "${VANTOREL_SOURCE_DIR}/src/*.hpp" "${VANTOREL_SOURCE_DIR}/src/*.cpp"
  "${VANTOREL_SOURCE_DIR}/tests/*.h" "${VANTOREL_SOURCE_DIR}/tests/*.hpp" "${VANTOREL_SOURCE_DIR}/tests/*.cpp")
list(LENGTH FILES FILE_COUNT)

foreach(file IN LISTS FILES)
  classify("${file}" F)
  string(REGEX MATCH "^(src|tests/[^/]+)" _top "${file}")
  set(_in_src OFF)
  if(file MATCHES "^src/")
    set(_in_src ON)
    if(F_KEY)
      list(APPEND KEYS_WITH_SOURCES "${F_KEY}")
    endif()
  endif()
  # Shared test helpers are header-only pieces for tests of any layer; the
  # test programs' builds keep them in bounds.
  if(file MATCHES "^tests/support/")
    set(F_RANKED OFF)
  endif()
  file(STRINGS "${VANTOREL_SOURCE_DIR}/${file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(_line IN LISTS _lines)
    if(NOT _line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(_bracket "${CMAKE_MATCH_1}")
    set(_header "${CMAKE_MATCH_2}")
    if(_bracket STREQUAL "<")
      set(_where "${file}: #include <${_header}>")
    else()
      set(_where "${file}: #include \"${_header}\"")
    endif()
    if(EXISTS "${VANTOREL_SOURCE_DIR}/src/${_header}" AND NOT IS_DIRECTORY "${VANTOREL_SOURCE_DIR}/src/${_header}")
      classify("src/${_header}" T)
      if(F_KEY STREQUAL "chartfinder" AND NOT T_KEY STREQUAL "chartfinder")
        list(APPEND ERRORS "${_where}: Tessellon includes nothing of the program")
      endif()
      if(file MATCHES "^src/app/document/" AND _header MATCHES "^app/" AND NOT _header MATCHES "^app/document/")
        list(APPEND ERRORS "${_where}: the document includes nothing of the view, the pages or the window")
      endif()
      if(file MATCHES "^src/app/VantorelMainFormHosts\\.(cpp|h)$" AND _header MATCHES "^app/VantorelMainForm\\.h$")
        list(APPEND ERRORS "${_where}: the lower layers' adapters reach the window's parts, never the window")
      endif()
      if(file MATCHES "^src/app/pages/" AND _header MATCHES "^app/commands/" AND NOT _header IN_LIST APP_SHARED_HEADERS)
        list(APPEND ERRORS "${_where}: a page includes nothing of the commands")
      endif()
      if(file MATCHES "^src/app/" AND _header MATCHES "^app/")
        app_unit("${file}" _from_unit)
        app_unit("${_header}" _to_unit)
        if(NOT _from_unit STREQUAL _to_unit)
          string(MAKE_C_IDENTIFIER "${_from_unit}" _from_id)
          list(APPEND APP_UNITS "${_from_unit}" "${_to_unit}")
          list(APPEND APP_INCLUDES_${_from_id} "${_to_unit}")
          # A page includes another page only for what that page declares.
          if(file MATCHES "^src/app/pages/" AND _header MATCHES "^app/pages/")
            file(READ "${VANTOREL_SOURCE_DIR}/src/${_header}" _header_text)
            if(_header_text MATCHES ":[ \t]*public[ \t]+TPage[^A-Za-z_0-9]")
              declared_names("${_header}" _names)
              # What the file's own header names counts too: it holds the
              # page whose members the source then calls.
              file(STRINGS "${VANTOREL_SOURCE_DIR}/${file}" _body REGEX "^[^#]")
              string(REGEX REPLACE "\\.cpp$" ".h" _own_header "${file}")
              if(NOT _own_header STREQUAL file AND EXISTS "${VANTOREL_SOURCE_DIR}/${_own_header}")
                file(STRINGS "${VANTOREL_SOURCE_DIR}/${_own_header}" _own REGEX "^[^#]")
                list(APPEND _body ${_own})
              endif()
              set(_used OFF)
              foreach(_name IN LISTS _names)
                foreach(_l IN LISTS _body)
                  if(_l MATCHES "(^|[^A-Za-z_0-9])${_name}([^A-Za-z_0-9]|$)")
                    set(_used ON)
                    break()
                  endif()
                endforeach()
                if(_used)
                  break()
                endif()
              endforeach()
              if(NOT _used)
                list(APPEND ERRORS "${_where}: a page includes another page's header it does not use")
              endif()
            endif()
          endif()
        endif()
      endif()
      if(file MATCHES "^src/app/[^/]+/"
         AND NOT file IN_LIST APP_WINDOW_FILES AND NOT _header IN_LIST APP_SHARED_HEADERS)
        app_rank("${file}" _from)
        app_rank("${_header}" _to)
        if(NOT _from STREQUAL "" AND NOT _to STREQUAL "" AND _to GREATER _from)
          list(APPEND ERRORS "${_where}: a part of the program's top includes a higher folder or the window")
        endif()
      endif()
      if(F_RANKED AND T_RANKED AND RANK_${T_KEY} GREATER RANK_${F_KEY}
         AND NOT "${_top}|${_header}" IN_LIST ALLOWED_UPWARD)
        list(APPEND ERRORS "${_where}: ${F_KEY} includes the higher layer ${T_KEY}")
      endif()
      if(T_WIDGETS AND NOT F_WIDGETS)
        list(APPEND ERRORS "${_where}: Qt Widgets code outside ${WIDGETS_FOLDERS_TEXT}")
      endif()
      if(_in_src AND F_RANKED AND T_RANKED AND NOT T_KEY STREQUAL F_KEY)
        list(APPEND USED_${F_KEY} "${T_KEY}")
      endif()
    elseif(_bracket STREQUAL "<" AND (_header IN_LIST QT_WIDGETS_HEADERS OR _header MATCHES "^QtWidgets/"))
      if(NOT F_WIDGETS)
        list(APPEND ERRORS "${_where}: Qt Widgets header outside ${WIDGETS_FOLDERS_TEXT}")
      endif()
    endif()
  endforeach()
endforeach()

# No circle among the files of src/app: units that include nothing left in
# the graph, and units nothing left includes, are peeled off until none is;
# what stays lies on a circle or between circles.
list(REMOVE_DUPLICATES APP_UNITS)
set(_left ${APP_UNITS})
set(_peeled ON)
while(_peeled)
  set(_peeled OFF)
  set(_targets "")
  foreach(_u IN LISTS _left)
    string(MAKE_C_IDENTIFIER "${_u}" _id)
    foreach(_t IN LISTS APP_INCLUDES_${_id})
      if(_t IN_LIST _left)
        list(APPEND _targets "${_t}")
      endif()
    endforeach()
  endforeach()
  set(_next "")
  foreach(_u IN LISTS _left)
    string(MAKE_C_IDENTIFIER "${_u}" _id)
    set(_includes_left OFF)
    foreach(_t IN LISTS APP_INCLUDES_${_id})
      if(_t IN_LIST _left)
        set(_includes_left ON)
        break()
      endif()
    endforeach()
    if(_includes_left AND _u IN_LIST _targets)
      list(APPEND _next "${_u}")
    else()
      set(_peeled ON)
    endif()
  endforeach()
  set(_left ${_next})
endwhile()
if(_left)
  list(JOIN _left ", " _circle)
  list(APPEND ERRORS "src/app: these files include each other in a circle: ${_circle}")
endif()

# Each library links exactly the layers its files include, and none above it.
list(REMOVE_DUPLICATES KEYS_WITH_SOURCES)
foreach(key IN LISTS KEYS_WITH_SOURCES)
  if(NOT DEFINED RANK_${key})
    continue()
  endif()
  set(_used ${USED_${key}})
  set(_declared ${LAYER_DEPS_${key}})
  list(REMOVE_DUPLICATES _used)
  foreach(_dep IN LISTS _used)
    if(NOT _dep IN_LIST _declared)
      list(APPEND ERRORS "library of ${key}: includes ${_dep} but does not link it")
    endif()
  endforeach()
  foreach(_dep IN LISTS _declared)
    if(DEFINED RANK_${_dep} AND RANK_${_dep} GREATER RANK_${key})
      list(APPEND ERRORS "library of ${key}: links the higher layer ${_dep}")
    elseif(NOT _dep IN_LIST _used)
      list(APPEND ERRORS "library of ${key}: links ${_dep} but includes none of its headers")
    endif()
  endforeach()
endforeach()

if(ERRORS)
  list(LENGTH ERRORS _count)
  list(JOIN ERRORS "\n  " _text)
  message(FATAL_ERROR "${_count} layering fault(s):\n  ${_text}")
endif()
message(STATUS "Layering holds in ${FILE_COUNT} files")
