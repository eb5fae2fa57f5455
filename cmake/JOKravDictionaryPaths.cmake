# cmake -DFILE=<dictionary.cxx> -DRELATIVE=<library folder to include folder> -P JOKravDictionaryPaths.cmake
#
# Replaces the include folders that rootcling wrote into a generated dictionary by the
# include folder of the installation, found relative to the library when it is loaded
# (see JOKravDictionary.cmake).

cmake_minimum_required(VERSION 3.21)

file(READ "${FILE}" _text)
if(_text MATCHES "jokravDictionaryIncludeFolder")
  return()
endif()

set(_open "static const char* includePaths[] = {")
string(FIND "${_text}" "${_open}" _begin)
if(_begin LESS 0)
  message(FATAL_ERROR "${FILE}: no include paths found in the generated dictionary")
endif()
string(SUBSTRING "${_text}" ${_begin} -1 _rest)
string(FIND "${_rest}" "nullptr" _null)
string(SUBSTRING "${_rest}" ${_null} -1 _after)
string(FIND "${_after}" "};" _close)
math(EXPR _end "${_begin} + ${_null} + ${_close} + 2")
string(SUBSTRING "${_text}" 0 ${_begin} _head)
string(SUBSTRING "${_text}" ${_end} -1 _tail)
set(_text "${_head}${_open}\njokravDictionaryIncludeFolder(),\nnullptr\n    };${_tail}")

set(_anchor "namespace {\n  void TriggerDictionaryInitialization_")
string(FIND "${_text}" "${_anchor}" _at)
if(_at LESS 0)
  message(FATAL_ERROR "${FILE}: no initialisation function found in the generated dictionary")
endif()
string(SUBSTRING "${_text}" 0 ${_at} _head)
string(SUBSTRING "${_text}" ${_at} -1 _tail)
set(_function [=[
// The include folder of the installation that holds this library, for ROOT's interpreter:
// the library's own folder (symbolic links resolved) joined with "@RELATIVE@".
// Null when the library's location cannot be found.
#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <string>
namespace {
  const char jokravDictionaryMarker = 0;

  const char* jokravDictionaryIncludeFolder() {
    static const std::string folder = [] {
      Dl_info info{};
      if (dladdr(&jokravDictionaryMarker, &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
      }
      char real[PATH_MAX];
      if (realpath(info.dli_fname, real) == nullptr) {
        return std::string();
      }
      std::string path(real);
      path.erase(path.rfind('/') + 1);
      return path + "@RELATIVE@";
    }();
    return folder.empty() ? nullptr : folder.c_str();
  }
}
]=])
string(REPLACE "@RELATIVE@" "${RELATIVE}" _function "${_function}")
file(WRITE "${FILE}" "${_head}${_function}${_tail}")
