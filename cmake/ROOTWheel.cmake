# Finds ROOT, also the ROOT installation that the PyPI package `root` puts into the Python
# package folder `ROOT/`, writing nothing outside the build folder.
#
#   jokrav_find_root(COMPONENTS Core RIO ...)
#
# Where ROOT is taken from, in this order: ROOT_DIR when it is set (any ROOT installation),
# the cache variable JOKRAV_ROOT_PACKAGE_DIR (the wheel's `ROOT/` folder; the installed
# package configuration sets it to the ROOT it was built with), or the `ROOT` package of the
# Python interpreter found by find_package(Python3), located without importing it.
#
# Workaround for a defect of the wheel, to be removed when the wheel is fixed: its
# ROOTConfig-targets.cmake computes a prefix four folders above itself and points every
# imported target at <prefix>/mock_site_packages/ROOT/... (and .../cppyy/...), which the
# wheel does not create; find_package(ROOT) stops on the missing files. So the wheel's
# configuration is read through a folder of links inside the build folder,
#   <build>/ROOTWheel/site/ROOT                 -> <ROOT>
#   <build>/ROOTWheel/mock_site_packages/ROOT   -> <ROOT>
#   <build>/ROOTWheel/mock_site_packages/cppyy  -> <site-packages>/cppyy
# and afterwards every imported ROOT target is pointed at ROOT's real folder, so that compile
# lines, dictionaries and run paths name the real folder and never the links.
#
# The wheel's bundled libraries (`root.libs/` beside `ROOT/`) are found at run time through
# the run paths of ROOT's own libraries, but the linker needs to be told where they are:
# linking a library of ROOT's graphics (for example Gpad, ROOTDataFrame) otherwise fails on
# bundled freetype's libpng symbols. JOKRAV_ROOT_LINK_OPTIONS holds the linker option that
# names that folder (empty for a ROOT that is not a wheel); it is added to ROOT::Core, so that
# every target linking ROOT gets it.
#
# Sets JOKRAV_ROOT_LIBRARY_DIR (ROOT's real library folder) and JOKRAV_ROOT_PACKAGE_DIR.

macro(jokrav_find_root)
  _jokrav_root_wheel_prepare()
  find_package(ROOT CONFIG REQUIRED ${ARGN})
  _jokrav_root_wheel_finish()
endmacro()

function(_jokrav_root_wheel_prepare)
  if(ROOT_DIR AND NOT JOKRAV_ROOT_PACKAGE_DIR)
    # A ROOT_DIR that names the configuration of a wheel with the defect (for example one left
    # in the cache of a build folder configured before this helper) is read as the wheel.
    if(EXISTS "${ROOT_DIR}/ROOTConfig-targets.cmake")
      file(STRINGS "${ROOT_DIR}/ROOTConfig-targets.cmake" _defect REGEX "mock_site_packages" LIMIT_COUNT 1)
    endif()
    if(NOT _defect)
      return()  # a ROOT of the caller's choice
    endif()
    get_filename_component(_package "${ROOT_DIR}/.." REALPATH)
    set(JOKRAV_ROOT_PACKAGE_DIR "${_package}" CACHE PATH "The ROOT/ folder of the ROOT wheel" FORCE)
  endif()
  if(NOT JOKRAV_ROOT_PACKAGE_DIR OR NOT EXISTS "${JOKRAV_ROOT_PACKAGE_DIR}/cmake/ROOTConfig.cmake")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    execute_process(
      COMMAND "${Python3_EXECUTABLE}" -c
        "import importlib.util, os; s = importlib.util.find_spec('ROOT'); print(os.path.dirname(s.origin) if s and s.origin else '')"
      OUTPUT_VARIABLE _package
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT _package OR NOT EXISTS "${_package}/cmake/ROOTConfig.cmake")
      return()  # no wheel: find_package(ROOT) searches the usual places
    endif()
    get_filename_component(_package "${_package}" REALPATH)
    set(JOKRAV_ROOT_PACKAGE_DIR "${_package}" CACHE PATH "The ROOT/ folder of the ROOT wheel" FORCE)
  endif()
  set(_package "${JOKRAV_ROOT_PACKAGE_DIR}")
  get_filename_component(_site "${_package}" DIRECTORY)

  file(STRINGS "${_package}/cmake/ROOTConfig-targets.cmake" _defect REGEX "mock_site_packages" LIMIT_COUNT 1)
  if(NOT _defect)
    set(ROOT_DIR "${_package}/cmake" CACHE PATH "ROOT's CMake configuration" FORCE)
    return()
  endif()
  set(_links "${CMAKE_BINARY_DIR}/ROOTWheel")
  foreach(_pair "site/ROOT|${_package}"
                "mock_site_packages/ROOT|${_package}"
                "mock_site_packages/cppyy|${_site}/cppyy")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _link)
    list(GET _pair 1 _target)
    get_filename_component(_folder "${_links}/${_link}" DIRECTORY)
    file(MAKE_DIRECTORY "${_folder}")
    file(REMOVE "${_links}/${_link}")
    file(CREATE_LINK "${_target}" "${_links}/${_link}" SYMBOLIC RESULT _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "ROOT wheel: cannot create ${_links}/${_link}: ${_result}")
    endif()
  endforeach()
  set(ROOT_DIR "${_links}/site/ROOT/cmake" CACHE PATH "ROOT's CMake configuration" FORCE)
  set(_JOKRAV_ROOT_LINKS "${_links}/mock_site_packages" PARENT_SCOPE)
  set(_JOKRAV_ROOT_SITE "${_site}" PARENT_SCOPE)
endfunction()

function(_jokrav_root_wheel_finish)
  get_filename_component(_library_dir "${ROOT_LIBRARY_DIR}" REALPATH)
  set(JOKRAV_ROOT_LIBRARY_DIR "${_library_dir}" PARENT_SCOPE)
  set(_options "")
  # The bundled libraries of a wheel, also of one given by ROOT_DIR (<ROOT>/cmake).
  if(JOKRAV_ROOT_PACKAGE_DIR)
    get_filename_component(_bundled "${JOKRAV_ROOT_PACKAGE_DIR}/../root.libs" ABSOLUTE)
  else()
    get_filename_component(_bundled "${ROOT_DIR}/../../root.libs" ABSOLUTE)
  endif()
  if(IS_DIRECTORY "${_bundled}")
    set(_options "LINKER:-rpath-link,${_bundled}")
  endif()
  set(JOKRAV_ROOT_LINK_OPTIONS "${_options}" PARENT_SCOPE)
  if(_options AND TARGET ROOT::Core)
    get_target_property(_present ROOT::Core INTERFACE_LINK_OPTIONS)
    if(NOT _present OR NOT "${_options}" IN_LIST _present)
      set_property(TARGET ROOT::Core APPEND PROPERTY INTERFACE_LINK_OPTIONS "${_options}")
    endif()
  endif()

  if(NOT _JOKRAV_ROOT_LINKS)
    return()
  endif()
  get_property(_targets DIRECTORY PROPERTY IMPORTED_TARGETS)
  foreach(_target IN LISTS _targets)
    if(NOT _target MATCHES "^ROOT::")
      continue()
    endif()
    foreach(_property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE INTERFACE_INCLUDE_DIRECTORIES
                      INTERFACE_SYSTEM_INCLUDE_DIRECTORIES INTERFACE_LINK_LIBRARIES)
      get_target_property(_value ${_target} ${_property})
      if(_value AND _value MATCHES "mock_site_packages")
        string(REPLACE "${_JOKRAV_ROOT_LINKS}" "${_JOKRAV_ROOT_SITE}" _value "${_value}")
        set_target_properties(${_target} PROPERTIES ${_property} "${_value}")
      endif()
    endforeach()
  endforeach()
endfunction()
