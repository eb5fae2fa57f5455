# Locates the ROOT installation that the PyPI package `root` puts into the
# Python package folder `ROOT/`, and prepares it for find_package(ROOT).
#
# Workaround, to be removed when the wheel is fixed: the wheel's
# ROOTConfig-targets.cmake points its imported targets at
#   <folder above site-packages>/mock_site_packages/ROOT/...
# (and .../mock_site_packages/cppyy/...), which the wheel does not create.
# When that folder is missing, a symbolic link mock_site_packages ->
# site-packages is made beside site-packages, so that the wheel's own CMake
# configuration (targets, RootMacros, root-config) resolves.
# This file is the only place of the project that knows about it.

if(NOT ROOT_DIR)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  execute_process(
    COMMAND "${Python3_EXECUTABLE}" -c
      "import importlib.util, os; s = importlib.util.find_spec('ROOT'); print(os.path.dirname(s.origin) if s and s.origin else '')"
    OUTPUT_VARIABLE _jokrav_root_pkg
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_jokrav_root_pkg AND EXISTS "${_jokrav_root_pkg}/cmake/ROOTConfig.cmake")
    set(ROOT_DIR "${_jokrav_root_pkg}/cmake" CACHE PATH "ROOT's CMake configuration" FORCE)

    get_filename_component(_jokrav_site "${_jokrav_root_pkg}" DIRECTORY)
    get_filename_component(_jokrav_above "${_jokrav_site}" DIRECTORY)
    set(_jokrav_mock "${_jokrav_above}/mock_site_packages")
    if(NOT EXISTS "${_jokrav_mock}/ROOT/lib")
      message(STATUS "ROOT wheel: linking ${_jokrav_mock} -> ${_jokrav_site}")
      file(CREATE_LINK "${_jokrav_site}" "${_jokrav_mock}" SYMBOLIC RESULT _jokrav_link)
      if(NOT _jokrav_link EQUAL 0)
        message(FATAL_ERROR "ROOT wheel: cannot create ${_jokrav_mock}: ${_jokrav_link}")
      endif()
    endif()
  endif()
endif()
