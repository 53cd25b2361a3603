# The layers of the house: one row for each library, naming the libraries it builds on. A library may link and
# include the libraries of its row and everything those may, and nothing else: a row names only libraries of the
# rows above it, so the table runs from Platform/Foundation at the bottom to the program's screens on top, and no
# module builds on another.
#
# The build checks every library of sarvik_library against the table: the libraries it links when the tree is
# configured (sarvik_check_layers), and the folders its files include (#include "Base/UI/...") each time one of
# its files changes, in one short script run for the library. A library without a row fails the configure.
# To add an edge, add the library to the row of the one that needs it; if that would name a row below, the code
# belongs in a lower layer instead.
#
# The programs and libraries of tools/ have rows of their own below the product's (sarvik_tool): a tool may
# build on any product library, but no product row may name a tool, so nothing of the product links a tool, and
# since a library's includes may only name folders of its row, none includes one either. Test and bench
# programs are no rows: they may use every layer and the stand-in server, and nothing may use them.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# sarvik_layer(<library> [<library it builds on> ...])
function(sarvik_layer library)
  set(reach)
  get_property(tools GLOBAL PROPERTY SARVIK_LAYER_TOOLS)
  foreach(lower IN LISTS ARGN)
    get_property(known GLOBAL PROPERTY SARVIK_LAYER_${lower} SET)
    if(NOT known)
      message(FATAL_ERROR "The layer table's row of ${library} names ${lower}, which has no row above it")
    endif()
    if(lower IN_LIST tools AND NOT SARVIK_LAYER_OF_TOOL)
      message(FATAL_ERROR "The layer table's row of ${library} names the tool ${lower}: the product builds on "
                          "no tool")
    endif()
    get_property(lowerReach GLOBAL PROPERTY SARVIK_LAYER_${lower})
    list(APPEND reach ${lower} ${lowerReach})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set_property(GLOBAL PROPERTY SARVIK_LAYER_${library} "${reach}")
endfunction()

sarvik_layer(PlatformFoundation)
sarvik_layer(PlatformCrypto     PlatformFoundation)
sarvik_layer(PlatformGraphics   PlatformFoundation)
sarvik_layer(PlatformStore      PlatformFoundation)
sarvik_layer(PlatformNet        PlatformCrypto PlatformGraphics)
sarvik_layer(PlatformDevice     PlatformNet)
sarvik_layer(PlatformGL         PlatformDevice)
sarvik_layer(PlatformUI         PlatformDevice)
sarvik_layer(BaseCore           PlatformNet)
sarvik_layer(BaseModel          BaseCore PlatformStore PlatformDevice)
sarvik_layer(BaseNetwork        BaseModel)
sarvik_layer(BaseEngagement     BaseNetwork)
sarvik_layer(BaseUI             BaseNetwork PlatformUI)
sarvik_layer(BaseApp            BaseUI BaseEngagement)
sarvik_layer(ModulesMenu        BaseUI BaseEngagement)
sarvik_layer(ModulesCatalogue   BaseUI)
sarvik_layer(ModulesEntities    BaseUI)
sarvik_layer(ModulesMap         BaseUI PlatformGL)
sarvik_layer(ModulesAccounts    BaseUI)
sarvik_layer(ModulesNotes       BaseUI)
sarvik_layer(ModulesVisit       BaseUI)
sarvik_layer(ModulesNetworking  BaseUI)
sarvik_layer(ModulesMedia       BaseUI)
sarvik_layer(SarvikScreens      BaseApp ModulesMenu ModulesCatalogue ModulesEntities ModulesMap ModulesAccounts
                                ModulesNotes ModulesVisit ModulesNetworking ModulesMedia)

# sarvik_tool(<tool> [<library or tool it builds on> ...]): the row of a program or library of tools/.
function(sarvik_tool tool)
  set(SARVIK_LAYER_OF_TOOL TRUE)
  sarvik_layer(${tool} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SARVIK_LAYER_TOOLS ${tool})
endfunction()

# The organiser-server stand-in, which tests start in-process, speaks only the wire: no model, network or UI of
# the product.
sarvik_tool(EventServer         PlatformCrypto)
sarvik_tool(eventserver         EventServer BaseCore)
sarvik_tool(modelgen)
sarvik_tool(demoevent           BaseCore)
sarvik_tool(democodes           PlatformDevice)
sarvik_tool(imagegen            PlatformGraphics)
sarvik_tool(uidemo              PlatformUI)
sarvik_tool(LinkAndPushFuzzer   BaseApp)
sarvik_tool(BarcodeTextFuzzer   ModulesNetworking)
sarvik_tool(ImportFuzzer        BaseModel)
sarvik_tool(ImageFuzzer         PlatformGraphics)
sarvik_tool(JSONPiecesFuzzer    PlatformFoundation)

# The libraries <library> may reach.
function(sarvik_layer_reach library out)
  get_property(known GLOBAL PROPERTY SARVIK_LAYER_${library} SET)
  if(NOT known)
    message(FATAL_ERROR "${library} has no row in the layer table (cmake/Layers.cmake)")
  endif()
  get_property(reach GLOBAL PROPERTY SARVIK_LAYER_${library})
  set(${out} "${reach}" PARENT_SCOPE)
endfunction()

# The entries of <linked> (libraries of the layer table, others are ignored) that <library> may not link, as
# lines naming the edge.
function(sarvik_layer_link_violations library linked out)
  sarvik_layer_reach(${library} reach)
  set(violations)
  foreach(entry IN LISTS linked)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" entry "${entry}")
    get_property(inTable GLOBAL PROPERTY SARVIK_LAYER_${entry} SET)
    if(inTable AND NOT entry STREQUAL library AND NOT entry IN_LIST reach)
      list(APPEND violations "${library} links ${entry}")
    endif()
  endforeach()
  set(${out} "${violations}" PARENT_SCOPE)
endfunction()

# Script mode, run by the build for one library or tool (and by the layer tests on fixtures):
#   cmake -DLIBRARY=<name> -DFOLDER=<folder> -DROOT=<source root> -DREACH=<folder>,... [-DFILES=<file>,...]
#         [-DSTAMP=<file>] -P Layers.cmake
# checks that every quoted include of the folder's files that names a folder of the tree
# (#include "Platform/UI/View.h", #include "../UI/View.h") names the library's own folder or one of REACH.
# With FILES (paths from the root), for a tool that shares its folder with others, only those files and the
# folder's headers are checked.
#   cmake -DLIBRARY=<name> -DLINKS=<library>,... -P Layers.cmake
# checks the link edges against the table.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(violations)
  if(DEFINED LINKS)
    string(REPLACE "," ";" LINKS "${LINKS}")
    sarvik_layer_link_violations(${LIBRARY} "${LINKS}" violations)
  else()
    string(REPLACE "," ";" REACH "${REACH}")
    if(DEFINED FILES)
      string(REPLACE "," ";" FILES "${FILES}")
      list(TRANSFORM FILES PREPEND "${ROOT}/")
      file(GLOB_RECURSE sources "${ROOT}/${FOLDER}/*.h")
      list(APPEND sources ${FILES})
    else()
      file(GLOB_RECURSE sources "${ROOT}/${FOLDER}/*.h" "${ROOT}/${FOLDER}/*.cpp" "${ROOT}/${FOLDER}/*.c")
    endif()
    foreach(source IN LISTS sources)
      file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
        if(NOT name MATCHES "^(Platform|Base|Modules|Apps|tools|tests|bench)/")
          # A name relative to the file counts once it leaves the file's folder.
          get_filename_component(dir ${source} DIRECTORY)
          get_filename_component(resolved "${dir}/${name}" ABSOLUTE)
          file(RELATIVE_PATH name "${ROOT}" "${resolved}")
        endif()
        if(name MATCHES "^(Platform|Base|Modules|Apps|tools|tests|bench)/" AND NOT name MATCHES "^${FOLDER}/")
          string(REGEX MATCH "^[^/]+/[^/]+" target "${name}")
          if(NOT target IN_LIST REACH)
            file(RELATIVE_PATH shown "${ROOT}" "${source}")
            list(APPEND violations "${shown}: includes \"${name}\": ${LIBRARY} (${FOLDER}) may not reach ${target}")
          endif()
        endif()
      endforeach()
    endforeach()
  endif()
  if(violations)
    foreach(violation IN LISTS violations)
      message("${violation}")
    endforeach()
    message(FATAL_ERROR "An edge the layer table (cmake/Layers.cmake) does not allow")
  endif()
  if(STAMP)
    file(TOUCH "${STAMP}")
  endif()
  return()
endif()

# The programs and libraries defined in <dir> and the folders below it.
function(sarvik_layer_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    sarvik_layer_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(found)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# sarvik_check_layers(): after every folder is configured, checks the link edges of every library and tool
# against the table and has the build check each one's include edges before its files are compiled. A program or
# library of tools/ without a row fails the configure.
function(sarvik_check_layers)
  get_property(libraries GLOBAL PROPERTY SARVIK_LIBRARIES)
  set(tools)
  if(EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
    sarvik_layer_targets_below(${PROJECT_SOURCE_DIR}/tools tools)
  endif()
  get_property(toolRows GLOBAL PROPERTY SARVIK_LAYER_TOOLS)
  foreach(tool IN LISTS tools)
    get_target_property(dir ${tool} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${dir})
    if(NOT tool IN_LIST toolRows)
      message(FATAL_ERROR "${folder}/CMakeLists.txt: ${tool} has no row in the layer table (cmake/Layers.cmake)")
    endif()
    set_target_properties(${tool} PROPERTIES SARVIK_FOLDER ${folder})
  endforeach()

  set(failed FALSE)
  foreach(library IN LISTS libraries tools)
    get_target_property(linked ${library} LINK_LIBRARIES)
    get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
    set(edges)
    foreach(property IN ITEMS linked interface)
      if(${property})
        list(APPEND edges ${${property}})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES edges)
    sarvik_layer_link_violations(${library} "${edges}" violations)
    get_target_property(folder ${library} SARVIK_FOLDER)
    foreach(violation IN LISTS violations)
      message(SEND_ERROR "${folder}/CMakeLists.txt: ${violation}, an edge the layer table (cmake/Layers.cmake) "
                         "does not allow")
      set(failed TRUE)
    endforeach()
  endforeach()
  if(failed)
    return()
  endif()

  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  foreach(library IN LISTS libraries tools)
    sarvik_layer_reach(${library} reach)
    set(reachFolders)
    foreach(lower IN LISTS reach)
      if(TARGET ${lower})
        get_target_property(lowerFolder ${lower} SARVIK_FOLDER)
        list(APPEND reachFolders ${lowerFolder})
      endif()
    endforeach()
    string(REPLACE ";" "," reachFolders "${reachFolders}")
    get_target_property(folder ${library} SARVIK_FOLDER)
    set(files)
    if(library IN_LIST tools)
      # A folder of tools/ may hold several tools (the stand-in's library and its program): each is checked on
      # its own files and the folder's headers.
      get_target_property(toolSources ${library} SOURCES)
      foreach(source IN LISTS toolSources)
        get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR}/${folder})
        file(RELATIVE_PATH inFolder ${PROJECT_SOURCE_DIR}/${folder} ${source})
        if(source MATCHES "\\.(cpp|c|h)$" AND NOT inFolder MATCHES "^\\.\\./")
          list(APPEND files ${source})
        endif()
      endforeach()
      file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
      set(sources ${files} ${headers})
      list(TRANSFORM files REPLACE "^${PROJECT_SOURCE_DIR}/" "")
      string(REPLACE ";" "," files "-DFILES=${files}")
    else()
      file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h
                                                  ${PROJECT_SOURCE_DIR}/${folder}/*.cpp
                                                  ${PROJECT_SOURCE_DIR}/${folder}/*.c)
    endif()
    set(stamp ${PROJECT_BINARY_DIR}/layers/${library}.checked)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DLIBRARY=${library} -DFOLDER=${folder} -DROOT=${PROJECT_SOURCE_DIR}
              -DREACH=${reachFolders} ${files} -DSTAMP=${stamp} -P ${script}
      DEPENDS ${sources} ${script}
      COMMENT "Checking the includes of ${folder} against the layer table"
      VERBATIM)
    add_custom_target(${library}Layers DEPENDS ${stamp})
    add_dependencies(${library} ${library}Layers)
  endforeach()
endfunction()
