# The layer rule, checked over every source and header under src/:
#   - a layer includes only its own headers and those of the layers below it
#     (LAYERS lists them from the bottom up);
#   - a window-system, drawing or OpenGL header (gtk, gdk, X11, GL, cairo,
#     glib, pango, fontconfig, freetype, ...) appears only in the window
#     layer's backend folder, src/shim/gtk/, and OpenGL headers also in the
#     OpenGL paths listed below;
#   - only the backend itself includes "shim/gtk/...": the rest of the program
#     reaches it through the window layer's neutral headers.
# Run as: cmake -DSRC=<folder> -DLAYERS=<a,b,...> -P ZqCheckLayers.cmake
# Fails with one line per offending include, naming the file and the include.

# Files outside the backend folder that may include OpenGL headers, each with
# its reason. Keep this list short: a new file that needs OpenGL belongs in one
# of these places or in a backend.
set(gl_allowed
  pix/gl/glbitmap.cpp     # the OpenGL framebuffer bitmaps of the raster layer (zq_pix_gl)
  vecgfx/gl/vx_gl2.cpp    # the vector layer's OpenGL 2 renderer (zq_vecgfx_gl2)
  fx/igraphics.cpp        # the GUI core composes its frame in an OpenGL framebuffer
  graph/glcontext3.cpp    # the graph's private OpenGL context
  graph/graphcontrol10draw.cpp  # the graph control draws its layers with OpenGL
)
string(REPLACE "," ";" LAYERS "${LAYERS}")
set(backend "shim/gtk/")
set(platform "^(gtk|gdk|X11|GL|EGL|xcb|glib|gio|pango|cairo|fontconfig|freetype|ft2build)([-/.]|$)")

file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.hpp ${SRC}/*.c ${SRC}/*.cpp)
list(SORT files)
set(faults "")
foreach(rel IN LISTS files)
  string(REGEX MATCH "^[^/]+" layer "${rel}")
  list(FIND LAYERS "${layer}" own)
  if(own LESS 0)
    string(APPEND faults "src/${rel}: the folder src/${layer}/ is not a layer (add it to ZQ_ALL_LAYERS in CMakeLists.txt in its place)\n")
    continue()
  endif()
  string(FIND "${rel}" "${backend}" in_backend)
  file(STRINGS ${SRC}/${rel} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(close "\"")
    if(quote STREQUAL "<")
      set(close ">")
    endif()
    set(where "src/${rel}: #include ${quote}${name}${close}")
    if(name MATCHES "^([^/]+)/" AND quote STREQUAL "\"")
      list(FIND LAYERS "${CMAKE_MATCH_1}" other)
      if(other GREATER own)
        string(APPEND faults "${where}: layer ${layer} may not include from ${CMAKE_MATCH_1}, a layer above it; pass what it needs in from above\n")
      endif()
      string(FIND "${name}" "${backend}" names_backend)
      if(names_backend EQUAL 0 AND NOT in_backend EQUAL 0)
        string(APPEND faults "${where}: only src/${backend} includes its own headers; use the window layer's neutral headers\n")
      endif()
    endif()
    if(name MATCHES "${platform}" AND NOT in_backend EQUAL 0)
      set(gl_ok FALSE)
      if(name MATCHES "^GL/")
        list(FIND gl_allowed "${rel}" gl_index)
        if(gl_index GREATER_EQUAL 0)
          set(gl_ok TRUE)
        endif()
      endif()
      if(NOT gl_ok)
        string(APPEND faults "${where}: a platform header outside src/${backend}; move the code into the backend, or (OpenGL only) into a file listed in cmake/ZqCheckLayers.cmake\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The layer rule is broken:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "layer rule holds over ${count} files")
