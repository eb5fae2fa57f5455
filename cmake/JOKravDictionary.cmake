# ROOT dictionaries whose include path is found relative to the library at load time.
#
#   jokrav_generate_dictionary(<dictionary> <header>... MODULE <library> LINKDEF <linkdef>)
#
# rootcling writes the absolute include folders of the build into the dictionary; ROOT's
# interpreter uses them to parse the headers when a class is first used from the interpreter
# (Python, macros). Those folders are gone once the sources or the build tree are deleted,
# and name the build machine in an installed library. So after generation the list is
# replaced by one folder, computed when the library is loaded: the folder of the library
# joined with the relative path from the library folder to the include folder of the
# installation (JOKRAV_LIBRARY_TO_INCLUDE). The build tree has the same layout (its include
# folder holds links to the source folders), so one rule serves the build tree, an install
# and a moved install.

set(_JOKRAV_DICTIONARY_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/JOKravDictionaryPaths.cmake")

function(jokrav_generate_dictionary dictionary)
  root_generate_dictionary(${dictionary} ${ARGN})
  add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${dictionary}.cxx" APPEND
    COMMAND "${CMAKE_COMMAND}" "-DFILE=${CMAKE_CURRENT_BINARY_DIR}/${dictionary}.cxx"
            "-DRELATIVE=${JOKRAV_LIBRARY_TO_INCLUDE}" -P "${_JOKRAV_DICTIONARY_SCRIPT}"
    DEPENDS "${_JOKRAV_DICTIONARY_SCRIPT}")
endfunction()
