# The layer rule, checked over every source and header under src/:
#   - a layer includes only its own headers and those of the layers below it
#     (LAYERS lists them from the bottom up);
#   - a window-system, drawing or OpenGL header (gtk, gdk, X11, GL, cairo,
#     glib, pango, fontconfig, freetype, ...) appears only in the window
#     layer's backend folders: src/shim/glx/ (the private OpenGL windows over
#     GLX, the only place for GLX and the OpenGL loader) and src/shim/gtk/
#     (everything else); OpenGL headers also in the OpenGL paths listed below;
#   - only a backend includes its own headers ("shim/gtk/...", "shim/glx/..."):
#     the rest of the program reaches it through the window layer's neutral
#     headers. The GTK backend's views share the GLX set-up of src/shim/glx/.
# Run as: cmake -DSRC=<folder> -DLAYERS=<a,b,...> -P ZqCheckLayers.cmake
# Fails with one line per offending include, naming the file and the include.

# Files outside the backend folders that may include OpenGL headers, each with
# its reason. Keep this list short: a new file that needs OpenGL belongs in one
# of these places or in a backend.
set(gl_allowed
  pix/glbitmap.cpp        # the OpenGL framebuffer bitmaps of the raster layer
  pix/glsysbitmap.cpp     # its system-bitmap adapter over them
  vecgfx/vx_gl2.cpp       # the vector layer's OpenGL 2 renderer
  fx/igraphics.cpp        # the GUI core composes its frame in an OpenGL framebuffer
  graph/glcontext3.cpp    # the graph's private OpenGL context
  graph/graphcontrol10draw.cpp  # the graph control draws its layers with OpenGL
)
string(REPLACE "," ";" LAYERS "${LAYERS}")
set(gtk "shim/gtk/")
set(glx "shim/glx/")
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
  string(FIND "${rel}" "${gtk}" in_gtk)
  string(FIND "${rel}" "${glx}" in_glx)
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
      string(FIND "${name}" "${gtk}" names_gtk)
      string(FIND "${name}" "${glx}" names_glx)
      if(names_gtk EQUAL 0 AND NOT in_gtk EQUAL 0)
        string(APPEND faults "${where}: only src/${gtk} includes its own headers; use the window layer's neutral headers\n")
      endif()
      if(names_glx EQUAL 0 AND NOT in_glx EQUAL 0 AND NOT in_gtk EQUAL 0)
        string(APPEND faults "${where}: only src/${glx} (and the GTK backend's views) include its headers; use the window layer's neutral headers\n")
      endif()
    endif()
    if(name MATCHES "${platform}" AND NOT in_glx EQUAL 0)
      set(ok FALSE)
      if(name MATCHES "^GL/glx")
        # GLX belongs to the private OpenGL windows' backend alone.
      elseif(name MATCHES "^GL/")
        list(FIND gl_allowed "${rel}" gl_index)
        if(gl_index GREATER_EQUAL 0)
          set(ok TRUE)
        endif()
      elseif(in_gtk EQUAL 0)
        set(ok TRUE)
      endif()
      if(NOT ok)
        string(APPEND faults "${where}: a platform header outside the window layer's backends (GLX in src/${glx}, the rest in src/${gtk}); move the code into a backend, or (OpenGL only) into a file listed in cmake/ZqCheckLayers.cmake\n")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "The layer rule is broken:\n${faults}")
endif()
list(LENGTH files count)
message(STATUS "layer rule holds over ${count} files")
